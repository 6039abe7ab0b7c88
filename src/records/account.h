#pragma once
// One account of the machine: a local account of the account database, or a user known only
// by a profile on the disk.

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

struct account {
  std::string Name;
  std::string ID;    // the SID; a local account's relative ID when its SID was not found
  std::string Home;  // the profile folder
  std::vector<std::string> Groups;
  std::string Password;  // local accounts: "account is off", "not required" or "set"
  std::string Changed;   // local accounts: the UTC date of the last password change
  std::string Note;
};

// Empty texts and an empty group list are left out; name and id are always written, so
// that a profile without a SID still says so.
void to_json(nlohmann::ordered_json& j, const account& a);
