#pragma once

#include <chrono>
#include <ctime>
#include <optional>
#include <string>

// The standard text of a point in time: UTC, RFC 3339 with whole seconds and "Z"
// (2024-01-31T14:25:02Z); empty for the zero time and for any time in 1970 or before,
// which only unset or damaged values carry.
std::string stamp(std::chrono::system_clock::time_point t);

// RFC 3339 in UTC with whole seconds and "Z", for any time from year 1 to 9999.
std::string rfc3339(std::chrono::system_clock::time_point t);

// The calendar fields of a time in UTC, for strftime.
std::tm utcFields(std::chrono::system_clock::time_point t);
// The same in the machine's local time zone; nothing when the system cannot tell.
std::optional<std::tm> localFields(std::chrono::system_clock::time_point t);
