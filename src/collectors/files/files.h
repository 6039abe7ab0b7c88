#pragma once

#include <string>
#include <vector>

class step;

// Where the recent-files step walks: the machine's folders, or a test's folders that stand
// for them.
struct filePlaces {
  std::string windows;             // for the folders never entered and the ransom-note rule
  std::string driveRoot;           // for the volume's own folder, never entered
  std::vector<std::string> roots;  // walked in this order, each once
};

// The programs, scripts and files of temporary folders changed or created in the time
// window, walking the places where attackers drop files first and then the whole system
// drive: "files-recent.jsonl" and the run's file list, disguised programs, double types,
// scripts with suspicious commands in temporary folders, programs in public folders, and
// ransom notes left in many folders.
void stepFiles(step& s);

// The same, walking the given places.
void collectFiles(step& s, const filePlaces& at);
