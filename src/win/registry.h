#pragma once
// Bounded, read-only reading of the live registry. Every operation opens the key, reads
// it completely, closes it, and answers an empty result when the key is missing or
// unreadable, so that collectors never handle registry errors.

#include <chrono>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/uniquehandle.h"
#include "sys/windows.h"
#include "win/regdata.h"

using regClock = std::chrono::system_clock::time_point;

// The root keys (HKEY_LOCAL_MACHINE and its kind) are not handles of ours: RegOpenKeyExW
// gives one back for an empty path, and closing it would take it from everyone else.
bool isRootKey(HKEY key);

struct regKeyTraits {
  using type = HKEY;
  static constexpr HKEY invalid() { return nullptr; }
  static void close(HKEY key) {
    if (!isRootKey(key)) RegCloseKey(key);
  }
};
using regKey = uniqueHandle<regKeyTraits>;

// Collectors pass this with every HKEY_LOCAL_MACHINE path and 0 with HKEY_USERS paths.
constexpr REGSAM view64 = KEY_WOW64_64KEY;

// Opens the key for reading (KEY_READ combined with the view option). A path whose units
// hold a NUL, which the zero-terminated W functions cannot take, is opened by its counted
// name below the part of it that they can.
result<regKey> regOpen(HKEY root, const regPath& path, REGSAM view);

// Lower-cased value name -> value; the default value under "". What the bounds left out
// is said by the result's leftOut().
regValueMap regValues(HKEY root, const regPath& path, REGSAM view, const regBounds& bounds = {});

// The subkeys in order of their names, each with its last write time and the exact units
// that open it (path / subkey). With HKEY_USERS and an empty path: the loaded user hives
// by their SIDs.
std::vector<regSubkey> regKeys(HKEY root, const regPath& path, REGSAM view, const regBounds& bounds = {});

// The key's own last write time; the zero time when it cannot be opened or asked.
regClock regTime(HKEY root, const regPath& path, REGSAM view);
