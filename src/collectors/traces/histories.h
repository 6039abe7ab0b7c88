#pragma once

#include <string>
#include <vector>

#include "win/profiles.h"

class step;

// Where the histories step reads: the machine's profiles and the keys of every loaded user
// hive, or a test's folders and keys that stand for them.
struct historyPlaces {
  std::vector<profile> users;  // whose PowerShell histories and transcripts are copied
  std::string explorer;        // below every loaded user hive: holds RunMRU and TypedPaths
  std::string servers;         // below every loaded user hive: the remote desktop client's servers
};

// What users typed: their PowerShell histories and transcripts under "histories/", the
// Run window, the address bar and the remote desktop servers of every loaded hive as
// "histories/run-window.jsonl", with the leads of suspicious typed commands.
void stepHistories(step& s);

// The same, reading the given places.
void collectHistories(step& s, const historyPlaces& at);
