#pragma once
// What an investigator should look up in a reputation service: the public addresses the
// machine talked to and the SHA-256 of the programs and files the rules found suspicious.

#include <string>
#include <vector>

#include "engine/leads.h"

struct run;

struct indicatorList {
  std::vector<std::string> addresses;  // most connection records first, at most 300
  std::vector<std::string> hashes;     // ascending, each once
};

// Reads the run's connections, processes and recent files and the package's manifest so
// far; the steps must have ended. `sorted` are the run's leads.
indicatorList indicators(run& r, const std::vector<lead>& sorted);

// One value a line, addresses first, each line ended by a line feed; a lone line feed when
// there is nothing to look up.
std::string indicatorText(const indicatorList& found);
