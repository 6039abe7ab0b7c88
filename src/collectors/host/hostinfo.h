#pragma once
// The description of the examined computer, read once before the package is named.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "win/regdata.h"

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

using regMap = std::map<std::string, regValue>;

// Product name and release, "Windows 10" turned into "Windows 11" from build 22000 on.
std::string hostVersion(const regMap& currentVersion);
// "build " + build number + "." + update build revision.
std::string hostKernel(const regMap& currentVersion);
// "%s (UTC%+.4g)" of the zone's name and its offset in hours.
std::string zoneText(const std::string& name, long offsetSeconds);
// An address in prefix form worth listing: not loopback, not IPv6 link-local.
bool listedAddress(const std::string& prefixForm);
// RFC 3339 to the second with the numeric offset ("Z" for zero).
std::string localStamp(std::chrono::system_clock::time_point t, long offsetSeconds);

// Reads the machine; never fails, every value it cannot read stays empty.
hostInfo readHost();
