#include "records/usnchange.h"

#include <nlohmann/json.hpp>

void to_json(nlohmann::ordered_json& j, const usnChange& c) {
  j = nlohmann::ordered_json::object();
  j["time"] = c.Time;
  j["path"] = c.Path;
  j["reasons"] = c.Reasons;
  j["entry"] = c.Entry;
  j["sequence"] = c.Sequence;
}
