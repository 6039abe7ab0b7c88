#pragma once
// How the virus scanner's exclusions and switches are judged. Portable, so that the rules
// run on test data everywhere.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "win/paths.h"
#include "win/regdata.h"

// The kinds of exclusion, in the order they are read; each is a subkey of Exclusions.
inline constexpr std::array<const char*, 4> exclusionKinds = {"Paths", "Processes", "Extensions",
                                                              "IpAddresses"};

inline constexpr const char* exclusionTitle = "Place that the virus scanner skips";
inline constexpr const char* exclusionWhy =
    "Attackers add exclusions before they install malware. Some server software asks for them too.";
inline constexpr const char* switchedOffTitle = "Windows virus scanner is switched off";
inline constexpr const char* switchedOffWhy =
    "Normal when another product is installed. Find out which one, and whether it is working.";

// "high" for an exclusion that lets malware in wherever it usually lands (a temporary, public
// or user folder, the whole system drive, PowerShell, programs and scripts by their ending),
// else "medium". `item` is the excluded path, process, ending or address as stored.
std::string exclusionLevel(std::string_view kind, std::string_view item, const windowsPlace& at);

// Whether one settings key says the scanner is off: DisableAntiSpyware of the key, or else
// DisableRealtimeMonitoring of its Real-Time Protection key, is the number 1.
bool switchedOff(const regMap& settings, const regMap& realTime);

// What of the scanner's Support folder is copied: its own logs, each file whole or cut to
// its end, while their full sizes fit into one budget. A file too large for what is left is
// passed over; a later, smaller one can still be taken.
class supportLogs {
 public:
  static constexpr int64_t keepEach = 40LL << 20;
  static constexpr int64_t budget = 80LL << 20;

  // Whether the file of this name and full size is taken; taking it uses its full size.
  bool take(std::string_view fileName, int64_t size);

 private:
  int64_t left_ = budget;
};
