#pragma once
// The kinds of Windows handle our code owns, each a uniqueHandle. Windows has two values for
// "no handle": CreateFileW, CreateNamedPipeW and CreateToolhelp32Snapshot fail with
// INVALID_HANDLE_VALUE, most other calls with a null handle. Each owner names the one its
// call gives, so a failed call is never mistaken for a handle to close.

#include "base/uniquehandle.h"
#include "sys/windows.h"

// Events, processes, threads, jobs and tokens: none is a null handle.
struct kernelHandleTraits {
  using type = HANDLE;
  static type invalid() { return nullptr; }
  static void close(HANDLE h) { CloseHandle(h); }
};
using kernelHandle = uniqueHandle<kernelHandleTraits>;

// Files, pipes and snapshots: none is INVALID_HANDLE_VALUE.
struct fileHandleTraits {
  using type = HANDLE;
  static type invalid() { return INVALID_HANDLE_VALUE; }
  static void close(HANDLE h) { CloseHandle(h); }
};
using winFileHandle = uniqueHandle<fileHandleTraits>;

// A folder listing of FindFirstFileW, ended by FindClose.
struct findHandleTraits {
  using type = HANDLE;
  static type invalid() { return INVALID_HANDLE_VALUE; }
  static void close(HANDLE h) { FindClose(h); }
};
using findHandle = uniqueHandle<findHandleTraits>;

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
