#include "records/autorun.h"

#include <nlohmann/json.hpp>

void to_json(nlohmann::ordered_json& j, const autorun& a) {
  j = nlohmann::ordered_json::object();
  j["kind"] = a.Kind;
  j["where"] = a.Where;
  j["name"] = a.Name;
  j["command"] = a.Command;
  if (!a.User.empty()) j["user"] = a.User;
  if (!a.Modified.empty()) j["modified"] = a.Modified;
}
