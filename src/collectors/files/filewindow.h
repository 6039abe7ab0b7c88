#pragma once
// The file table read whole: it sees every file on the volume in one pass, also those the
// walk of the disk never reaches, the times a program cannot easily fake, second streams
// and files deleted moments before the collection.

#include <string>

#include "access/ntfs.h"
#include "access/ntfspaths.h"

class step;

// The entries whose times fall in the time window as "ntfs/files-window.jsonl", newest
// first, and the leads of programs whose creation time was set back, hidden in a second
// stream (sampled) or deleted. `drive` ("C:") begins every path.
struct fileWindow {
  size_t inWindow = 0;  // entries in the window, also those the cap left out
  ntfsPathBook paths;   // of every entry read, for the change journal's names
};
fileWindow readFileWindow(step& s, ntfsVolume& volume, const std::string& drive);
