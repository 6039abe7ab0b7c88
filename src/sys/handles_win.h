#pragma once
// The owners of the Windows handles and blocks that more than one file holds.

#include "base/uniquehandle.h"
#include "sys/windows.h"

// A kernel object (process, thread, token, event, job, snapshot) that its opening call
// leaves null when it fails.
struct kernelHandleTraits {
  using type = HANDLE;
  static constexpr HANDLE invalid() { return nullptr; }
  static void close(HANDLE h) { CloseHandle(h); }
};
using kernelHandle = uniqueHandle<kernelHandleTraits>;

// A block that the system allocated for us and LocalFree returns (a SID, its text, an
// argument list).
template <class T>
struct localMemoryTraits {
  using type = T*;
  static constexpr T* invalid() { return nullptr; }
  static void close(T* p) { LocalFree(p); }
};
template <class T>
using localMemory = uniqueHandle<localMemoryTraits<T>>;
