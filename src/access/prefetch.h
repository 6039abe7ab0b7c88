#pragma once
// Prefetch files (.pf), read through libscca from bytes already in memory: Windows keeps them
// small, and the copy of the Prefetch folder hands each one over whole. Windows 10 and later
// store them compressed ("MAM"), which the library undoes itself.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"

// Windows writes no Prefetch file this large; the collection keeps no more of one either.
constexpr size_t prefetchBytesMax = 2 << 20;
// What a compressed file may say it holds once decompressed: the library allocates it whole,
// so the machine's word is checked against this before the library sees it.
constexpr size_t prefetchExpandedMax = 16 << 20;
// Windows keeps some hundreds of loaded files and a few volumes per program.
constexpr size_t prefetchFilesMax = 4096;
constexpr size_t prefetchVolumesMax = 64;

struct prefetchVolume {
  std::string device;  // "\VOLUME{01d830aab7b763ce-46b7c36b}" or "\DEVICE\HARDDISKVOLUME2"
  uint32_t serial = 0;
  int64_t created = 0;  // FILETIME ticks
};

struct prefetchFile {
  uint32_t version = 0;
  std::string executable;  // as the file names it (Windows cuts it to 29 characters)
  uint32_t hash = 0;
  uint32_t runCount = 0;
  std::vector<int64_t> lastRuns;   // FILETIME ticks, newest first, empty slots left out (up to 8)
  std::vector<std::string> files;  // the loaded files' paths as stored
  std::vector<prefetchVolume> volumes;
  // What was passed over and why: names or volumes past the caps, parts the library refused.
  std::vector<std::string> notes;
};

// An error when the bytes are not a Prefetch file the library can open (or are larger, or
// would decompress larger, than the bounds above); damage past the header becomes notes and
// what was read before it is kept.
result<prefetchFile> readPrefetch(std::span<const std::byte> bytes);
