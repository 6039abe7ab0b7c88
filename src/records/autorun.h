#pragma once
// One place from which Windows starts a program without being asked.

#include <nlohmann/json_fwd.hpp>
#include <string>

struct autorun {
  std::string Kind;     // "run key", "login", "service", "scheduled task" and the others
  std::string Where;    // a registry key with its hive, a folder, or a file of the package
  std::string Name;     // value, subkey, service, file or task name
  std::string Command;  // what is started, cut to 2000 characters
  std::string User;     // empty for starts of the whole machine
  std::string Modified;
};

// User and modified are left out when empty.
void to_json(nlohmann::ordered_json& j, const autorun& a);
