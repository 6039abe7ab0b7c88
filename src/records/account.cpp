#include "records/account.h"

#include <nlohmann/json.hpp>

void to_json(nlohmann::ordered_json& j, const account& a) {
  j = nlohmann::ordered_json::object();
  j["name"] = a.Name;
  j["id"] = a.ID;
  if (!a.Home.empty()) j["home"] = a.Home;
  if (!a.Groups.empty()) j["groups"] = a.Groups;
  if (!a.Password.empty()) j["password"] = a.Password;
  if (!a.Changed.empty()) j["password_changed"] = a.Changed;
  if (!a.Note.empty()) j["note"] = a.Note;
}
