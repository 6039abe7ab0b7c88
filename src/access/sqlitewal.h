#pragma once
// A SQLite database as its writer last committed it: the pages of the committed
// transactions in its write-ahead log laid over a copy of the main file, in memory. A
// browser holds its history open and keeps its newest visits in the log for minutes; the
// log's own checksums and salts tell which frames are whole and belong to this file, as
// SQLite's recovery does. Nothing is written anywhere: the image is then opened from memory.

#include <cstddef>
#include <span>
#include <string>
#include <vector>

struct sqliteImage {
  std::vector<std::byte> bytes;    // the database, marked as one that has no log
  size_t framesApplied = 0;        // frames of committed transactions laid over the file
  std::vector<std::string> notes;  // why the log, or its end, was passed over
};

// The main file with the log applied, in the main file's own buffer (moved in, changed in
// place). An empty log, or a log that is not this file's, leaves the main file as it is, with
// a note for the latter.
sqliteImage sqliteWithLog(std::vector<std::byte> database, std::span<const std::byte> log);
