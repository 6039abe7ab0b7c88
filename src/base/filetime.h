#pragma once
// Windows counts time in 100-nanosecond intervals since 1601-01-01 UTC (registry key
// times, file times). Portable, because such counts also come from files of the machine.

#include <chrono>
#include <cstdint>
#include <string>

// The count at the start of 1970.
constexpr int64_t ticksTo1970 = 116'444'736'000'000'000;

// The point in time of such a count; the zero time for 0 and for counts the clock cannot
// hold (before 1678 or after 2262), which only damaged or forged data has.
std::chrono::system_clock::time_point fromFiletime(uint64_t ticks);

// The count of a point in time; 0 for one before 1601.
uint64_t filetimeOf(std::chrono::system_clock::time_point t);

// The count as UTC ISO 8601 with all seven digits it holds and "Z"
// ("2026-12-16T10:31:41.1234567Z"): file systems keep times this fine, and two events a
// fraction of a second apart keep their order. Empty for 0, for times up to 1970 and for
// those from the year 10000 on, which only forged data has.
std::string filetimeText(uint64_t ticks);

// The same for a count that is a time whatever it says, such as a file table's, which
// anyone who writes a file can set: a time before 1970 or the zero count (1601-01-01) is
// shown as it is, because setting a program's times back that far is a known way to hide
// it. Empty only from the year 10000 on.
std::string filetimeTextAsIs(uint64_t ticks);
