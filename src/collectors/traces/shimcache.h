#pragma once
// The application compatibility cache of Windows 10 and 11, as the registry value
// AppCompatCache holds it. The bytes come from the examined machine: a damaged or forged
// value ends the parse where it stops making sense and keeps what came before.

#include <cstddef>
#include <span>
#include <vector>

#include "records/started.h"

// The most entries read from one value; a real cache holds at most 1024.
inline constexpr size_t shimcacheMax = 5000;

// One record per entry, in the value's order, up to shimcacheMax. The layouts of older
// Windows versions give none.
std::vector<started> shimcache(std::span<const std::byte> data);
