#pragma once
// Leads over the files users opened, from their shortcuts and jump lists. Portable, so that
// the rules run on test data everywhere.

#include <cstddef>
#include <string>
#include <vector>

#include "records/openedfile.h"

inline constexpr const char* outsideTitle = "File opened from a removable drive or a network share";
inline constexpr const char* outsideWhy =
    "Data leaves and tools arrive this way. Find the drive or the share and who used it.";
inline constexpr const char* remoteDesktopTitle = "Remote desktop connections made from this machine";
inline constexpr const char* remoteDesktopWhy =
    "An intruder moves on to the next machine this way. Check that each connection was the user's own.";
// Mstsc.exe's application id: the name of its jump list files.
inline constexpr const char* remoteDesktopApp = "1bc392b8e104a00e";
// Lines of one lead before the line that counts the rest; a lead keeps at most 40.
inline constexpr size_t openedLinesMax = 30;

// One line per file opened since `since` (a stamp text) from a removable drive or a network
// share, newest first, "time target (removable, serial 1A2B-3C4D, label X) by user"; past
// openedLinesMax a last line "and N more". A file listed by several shortcuts counts once.
std::vector<std::string> outsideLines(const std::vector<fileOpened>& opened, const std::string& since);

// One line per remote desktop target in the jump list of the remote desktop client, newest
// first, "time host by user"; every connection it remembers counts, whatever its time.
std::vector<std::string> remoteDesktopLines(const std::vector<fileOpened>& jumpLists);
