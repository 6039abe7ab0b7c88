#pragma once
// How the description of the examined computer is read.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "records/host.h"
#include "win/regdata.h"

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
