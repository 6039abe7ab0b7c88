#include "records/login.h"

#include <nlohmann/json.hpp>

void to_json(nlohmann::ordered_json& j, const login& l) {
  j = nlohmann::ordered_json::object();
  j["time"] = l.Time;
  j["type"] = l.Type;
  if (!l.User.empty()) j["user"] = l.User;
  if (!l.From.empty()) j["from"] = l.From;
  if (!l.Line.empty()) j["line"] = l.Line;
  if (!l.Result.empty()) j["result"] = l.Result;
}
