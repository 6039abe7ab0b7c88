#pragma once
// What the installed programs and three registry settings say about the machine. Portable,
// so that the rules run on test data everywhere.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "records/program.h"
#include "win/regdata.h"

// The program an uninstall entry describes, from its values and its key's last write
// time; nothing for an entry without a display name (updates and components).
std::optional<program> uninstallEntry(const regMap& values, std::chrono::system_clock::time_point written);

struct systemFinding {
  std::string level, title, why, file, evidence;
};

// One lead per installed remote control product, in list order.
std::vector<systemFinding> remoteControlFindings(const std::vector<program>& programs);

// The leads of the three security settings, from the values of the WDigest, Lsa and
// system policy keys.
std::vector<systemFinding> settingFindings(const regMap& wdigest, const regMap& lsa, const regMap& policies);
