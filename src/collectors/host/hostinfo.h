#pragma once
// How the description of the examined computer is read.

#include <chrono>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "records/host.h"
#include "win/regdata.h"

// Product name and release, "Windows 10" turned into "Windows 11" from build 22000 on.
std::string hostVersion(const regMap& currentVersion);
// "build " + build number + "." + update build revision.
std::string hostKernel(const regMap& currentVersion);
// "%s (UTC%+.4g)" of the zone's name and its offset in hours.
std::string zoneText(const std::string& name, long offsetSeconds);
// A zone's name from the system's fixed array of units, which need not end in a zero unit.
std::string zoneName(std::span<const char16_t> units);
// The offset from UTC in seconds of the system's biases in minutes (UTC = local + bias),
// held within a day either way: the biases come from the registry, where anyone with
// rights may write numbers that overflow the arithmetic.
long zoneOffset(long bias, long extraBias);
// The point in time of a count of seconds since 1970 (InstallDate); the zero time for 0
// and for counts the clock cannot hold, which only damaged or forged data has.
std::chrono::system_clock::time_point fromUnixSeconds(uint64_t seconds);
// An address in prefix form worth listing: not loopback, not IPv6 link-local.
bool listedAddress(const std::string& prefixForm);
// RFC 3339 to the second with the numeric offset ("Z" for zero).
std::string localStamp(std::chrono::system_clock::time_point t, long offsetSeconds);

// Reads the machine; never fails, every value it cannot read stays empty.
hostInfo readHost();
