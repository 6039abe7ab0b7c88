#pragma once

#include <string>
#include <vector>

#include "win/regdata.h"

class step;

// Where the virus scanner step looks: the scanner's settings keys and its folder on the
// machine, or a test's keys and folder that stand for them.
struct defenderPlaces {
  std::vector<regPath> settings;  // below HKLM, 64-bit view: the local settings, then the policy
  std::string folder;             // the scanner's folder under ProgramData
};

// The exclusions of Microsoft Defender as "defender/exclusions.json" with a lead for each,
// a lead when the scanner is switched off, the scanner's own logs and its detection history.
void stepDefender(step& s);

// The same, reading the given places.
void collectDefender(step& s, const defenderPlaces& at);
