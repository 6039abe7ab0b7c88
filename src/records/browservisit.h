#pragma once
// One visit to a web address that a browser's history keeps, and one download it recorded.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

struct browserVisit {
  std::string Browser;  // "Chromium" for every browser of that family, "Firefox"
  std::string Profile;  // the profile's folder name ("Default", "xk2j3l.default-release")
  std::string User;
  std::string Url;
  std::string Title;
  std::string Time;  // with all seven digits; empty when the history holds none
  int64_t VisitCount = 0;
  std::optional<int64_t> TypedCount;  // where the history counts addresses typed in
  std::string Database;               // the history file the visit was read from
};

// "typed_count" only where the history has it.
inline constexpr const char* browserVisitsFile = "traces/browser-visits.jsonl";

void to_json(nlohmann::ordered_json& j, const browserVisit& v);
