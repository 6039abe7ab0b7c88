#pragma once
// One recently changed file that the walk of the disk kept.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>

struct fileInfo {
  std::string Path;  // letter case as on the disk
  int64_t Size = 0;
  std::string Mode;  // "-rw-rw-rw-", or "-r--r--r--" for a read-only file
  std::string Owner;
  std::string Modified;
  std::string Changed;
  std::string Created;
  std::string SHA256;
  std::string Flag;
};

// Path, size, mode and modified are always written; the other texts only when not empty.
void to_json(nlohmann::ordered_json& j, const fileInfo& f);
