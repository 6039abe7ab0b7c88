#pragma once
// The lead over the recycle bin: files that users deleted within the run's time window, one
// lead of level low on traces/recycle-bin.jsonl with a line per file. Portable, so that the
// rule runs on test data everywhere.

#include <cstddef>
#include <string>
#include <vector>

#include "records/deletedfile.h"

inline constexpr const char* deletedTitle = "Files deleted in the last days";
inline constexpr const char* deletedWhy =
    "Intruders delete their tools and what they gathered when they are done; so do people tidying up. "
    "The recycle bin may still hold the files themselves, beside their records.";
// Lines of the one lead, before the line that counts the rest; a lead keeps at most 40.
inline constexpr size_t deletedLinesMax = 30;

// The evidence lines of the lead, one per file deleted since `since` (a stamp text), newest
// first, each "time path, size bytes, recycle bin of SID"; past deletedLinesMax files a last
// line "and N more". Records without a deletion time never count. Empty when none is in the
// window.
std::vector<std::string> deletedLines(const std::vector<deletedFile>& files, const std::string& since);
