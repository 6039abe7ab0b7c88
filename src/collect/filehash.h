#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "records/hashes.h"
#include "sys/file.h"

struct run;

constexpr int64_t hashLargest = 128LL << 20;
constexpr std::chrono::seconds hashWait{15};

// MD5, SHA-1 and SHA-256 of a file, computed in one pass and kept for the rest of the run
// under the path as given, the size and the modification time that info tells. Empty texts,
// not kept, when the file is larger than `largest` (also when it grew past it after info
// was taken), cannot be opened or read, or the run is stopped. A step's own time limit
// does not break a digest: only the run's stop or a read without data for 15 s does.
hashes hash(run& r, const std::string& path, const fileStat& info, int64_t largest = hashLargest);

// The first bytes of a file and, when `wanted` says so of them, its digests as hash gives
// them.
struct headAndHashes {
  std::string head;  // fewer bytes than asked for when the file is shorter or a read failed
  hashes sums;       // empty texts when not wanted or not hashed
};
using wantedFor = std::function<bool(std::string_view head)>;

// Both through one open of the file, which a walk that looks at the start of every file it
// hashes would otherwise open twice. `wanted` sees the first headSize bytes (all there are
// when the file is shorter); when it says no, nothing more is read.
headAndHashes hashWithHead(run& r, const sysPath& path, const fileStat& info, size_t headSize,
                           const wantedFor& wanted, int64_t largest = hashLargest);
