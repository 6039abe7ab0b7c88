#include "records/taskrow.h"

#include <nlohmann/json.hpp>

void to_json(nlohmann::ordered_json& j, const taskRow& t) {
  j = nlohmann::ordered_json::object();
  j["name"] = t.Name;
  j["command"] = t.Command;
  j["user"] = t.User;
  j["author"] = t.Author;
  j["enabled"] = t.Enabled;
  j["modified"] = t.Modified;
}
