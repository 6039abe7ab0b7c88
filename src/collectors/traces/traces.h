#pragma once

#include <string>
#include <vector>

#include "win/profiles.h"
#include "win/regdata.h"

class step;

// Where the traces step reads: the machine's own keys and folders, or a test's keys and
// folders that stand for them.
struct tracePlaces {
  std::vector<regPath> activity;  // background activity keys below HKLM (64-bit view), one subkey per SID
  std::string userAssist;         // below every loaded user hive: one subkey per GUID, each with Count
  regPath compatCache;            // the key below HKLM (64-bit view) holding the value AppCompatCache
  std::string prefetch;           // the Prefetch folder
  std::vector<profile> users;     // whose Downloads, Desktop and Documents are searched for marks
};

// Traces of started programs: background activity, UserAssist, the compatibility cache and
// Prefetch as "traces/started-programs.jsonl" with the lead of programs started from
// temporary folders, the raw cache and the Prefetch files, and the users' downloaded files
// with their marks as "traces/downloads.jsonl".
void stepTraces(step& s);

// The same, reading the given places.
void collectTraces(step& s, const tracePlaces& at);
