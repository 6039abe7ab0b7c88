#pragma once
// One record of the change journal in the time window: what happened to which file, when.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

struct usnChange {
  std::string Time;                  // with all seven digits the journal keeps
  std::string Path;                  // rebuilt through the file table
  std::vector<std::string> Reasons;  // "file create", "rename new name", "close"
  uint64_t Entry = 0;
  uint16_t Sequence = 0;
};

void to_json(nlohmann::ordered_json& j, const usnChange& c);
