#pragma once
// One successful login, as the event rules find it in the security log.

#include <nlohmann/json_fwd.hpp>
#include <string>

struct login {
  std::string Time;
  std::string Type = "login";
  std::string User;  // domain, a backslash, user; the backslash stands even without a domain
  std::string From;
  std::string Line;  // "type " and the logon type
  std::string Result;
};

// Type and time are always written; the other texts only when not empty.
void to_json(nlohmann::ordered_json& j, const login& l);
