#pragma once
// The description of the examined computer, read once before the package is named.

#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

struct hostInfo {
  std::string Hostname;
  std::string OS = "Windows";
  std::string Version;
  std::string Kernel;
  std::string Arch = "amd64";
  std::string Booted;
  std::string LocalTime;
  std::string UTC;
  std::string Zone;
  std::optional<std::vector<std::string>> Addresses;  // absent: written as null
  std::map<std::string, std::string> More;
};

void to_json(nlohmann::ordered_json& j, const hostInfo& h);
