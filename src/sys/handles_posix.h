#pragma once
// The kinds of POSIX handle our code owns, each a uniqueHandle.

#include <dirent.h>
#include <unistd.h>

#include "base/uniquehandle.h"

struct fdTraits {
  using type = int;
  static constexpr int invalid() { return -1; }
  static void close(int fd) { ::close(fd); }
};
using uniqueFd = uniqueHandle<fdTraits>;

struct dirTraits {
  using type = DIR*;
  static constexpr DIR* invalid() { return nullptr; }
  static void close(DIR* d) { ::closedir(d); }
};
using uniqueDir = uniqueHandle<dirTraits>;
