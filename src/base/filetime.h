#pragma once
// Windows counts time in 100-nanosecond intervals since 1601-01-01 UTC (registry key
// times, file times). Portable, because such counts also come from files of the machine.

#include <chrono>
#include <cstdint>

// The point in time of such a count; the zero time for 0 and for counts the clock cannot
// hold (before 1678 or after 2262), which only damaged or forged data has.
std::chrono::system_clock::time_point fromFiletime(uint64_t ticks);
