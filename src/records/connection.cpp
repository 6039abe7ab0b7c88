#include "records/connection.h"

#include <nlohmann/json.hpp>

void to_json(nlohmann::ordered_json& j, const conn& c) {
  j = nlohmann::ordered_json::object();
  j["proto"] = c.Proto;
  j["local"] = c.Local;
  if (!c.Remote.empty()) j["remote"] = c.Remote;
  if (!c.State.empty()) j["state"] = c.State;
  if (c.PID != 0) j["pid"] = c.PID;
  if (!c.Process.empty()) j["process"] = c.Process;
}
