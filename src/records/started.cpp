#include "records/started.h"

#include <nlohmann/json.hpp>

void to_json(nlohmann::ordered_json& j, const started& s) {
  j = nlohmann::ordered_json::object();
  j["source"] = s.Source;
  j["path"] = s.Path;
  if (!s.Time.empty()) j["time"] = s.Time;
  if (!s.User.empty()) j["user"] = s.User;
  if (s.Count != 0) j["count"] = s.Count;
}
