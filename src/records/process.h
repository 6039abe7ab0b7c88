#pragma once
// One running process as the process list saw it.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>

struct process {
  int64_t PID = 0;
  int64_t Parent = 0;
  std::string Name;
  std::string User;
  std::string Path;
  bool Deleted = false;  // the program file is gone while the process runs
  std::string Command;
  std::string Started;
  std::string SHA256;
};

// Empty texts and a false Deleted are left out; pid, parent and name are always written.
void to_json(nlohmann::ordered_json& j, const process& p);
