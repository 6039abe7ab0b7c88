#pragma once
// One trace that a program was started, as Windows left it behind.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>

struct started {
  std::string Source;  // "background activity", "started from the desktop", "prefetch" and the cache
  std::string Path;    // the program as the source names it
  std::string Time;    // stamp form; empty when the source holds no usable time
  std::string User;
  uint32_t Count = 0;  // how often it was started, where the source counts
};

// Source and path are always written; time and user only when not empty, count when not 0.
void to_json(nlohmann::ordered_json& j, const started& s);
