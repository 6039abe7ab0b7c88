#pragma once

#include <string>
#include <vector>

#include "collect/rawcopy.h"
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
  std::string device;             // the raw volume of the Windows folder, where a gone program is looked for
  volumeOpener open;              // opens it
};

// Traces of started programs: background activity, UserAssist, the compatibility cache and
// Prefetch, with the runs that the step before read from the hive files, as
// "traces/started-programs.jsonl", with the leads of programs started from temporary
// folders, of programs that ran and are gone, and of remote execution services; the raw
// cache, the Prefetch files and what each says as "traces/prefetch.jsonl"; and the users'
// downloaded files with their marks as "traces/downloads.jsonl".
void stepTraces(step& s);

// The same, reading the given places.
void collectTraces(step& s, const tracePlaces& at);
