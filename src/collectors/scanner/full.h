#pragma once

#include <map>
#include <string>

#include "collectors/scanner/rawregistry.h"

class step;

// What the registry files step copies and the tools it copies them with: the machine's
// files and the system's reg and esentutl, or a test's files and a tool that stands in.
struct fullPlaces {
  std::map<std::string, std::string> sources;  // name below "registry/" -> file, as fullSources gives
  std::string reg = "reg";                     // saves a hive of HKLM to a file
  std::string esentutl = "esentutl";           // copies a file through a volume shadow copy
  rawRegistryPlaces raw;                       // read from the volume first; no opener: nothing
};

// The files that Windows holds open, under "registry/", read from the volume itself first
// (rawRegistrySources names them). What that could not give is taken as before: the SYSTEM
// and SOFTWARE hives saved by reg, and the program inventory, the resource usage database
// and every user's hive copied through a shadow copy, or directly where that fails. Only
// with -full.
void stepFull(step& s);

// The same with the given files and tools.
void collectFull(step& s, const fullPlaces& at);
