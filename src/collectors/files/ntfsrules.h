#pragma once
// What the file table tells about programs that hide: the rules over one entry, apart from
// reading the volume, so that they are tried on made-up entries.

#include <cstdint>

#include "access/ntfs.h"

// A day as FILETIME ticks.
inline constexpr uint64_t filetimeDay = 864'000'000'000ULL;

// The newest of the entry's times, of both attributes.
uint64_t newestTime(const ntfsEntry& e);

// A program or script whose name record says it was created in the window while the
// record that programs can set says more than a day earlier.
bool creationSetBack(const ntfsEntry& e, uint64_t since);

inline constexpr const char* deletedProgramTitle = "Program deleted in the last days";
inline constexpr const char* deletedProgramWhy =
    "Attackers remove their tools when they are done. Its name and times are all that is left.";

// A program or script whose entry is free again and whose newest time lies in the window.
bool deletedProgram(const ntfsEntry& e, uint64_t since);
