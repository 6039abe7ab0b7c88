#pragma once
// The program files that the Amcache hive (Amcache.hve) describes, read from the hive's file
// and its transaction logs as copied off the volume. Portable, so that it runs on test hives.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/amcacheentry.h"

// Windows 10 and 11 keep one key per file below Root\InventoryApplicationFile; Windows 7 to
// early 10 one per file below Root\File\{volume}. Entries of both are given. An entry is
// FromLogs when its key is missing from the hive as copied, or was written at another time.
std::vector<amcacheEntry> amcacheEntries(std::span<const std::byte> hive,
                                         std::span<const std::vector<std::byte>> logs,
                                         std::vector<std::string>& notes);

// "MM/DD/YYYY HH:MM:SS" as the inventory writes a link date, in stamp form; empty when it is
// not that.
std::string inventoryDate(std::string_view text);
