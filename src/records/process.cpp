#include "records/process.h"

#include <nlohmann/json.hpp>

void to_json(nlohmann::ordered_json& j, const process& p) {
  j = nlohmann::ordered_json::object();
  j["pid"] = p.PID;
  j["parent"] = p.Parent;
  j["name"] = p.Name;
  if (!p.User.empty()) j["user"] = p.User;
  if (!p.Path.empty()) j["path"] = p.Path;
  if (p.Deleted) j["file_deleted"] = true;
  if (!p.Command.empty()) j["command"] = p.Command;
  if (!p.Started.empty()) j["started"] = p.Started;
  if (!p.SHA256.empty()) j["sha256"] = p.SHA256;
}
