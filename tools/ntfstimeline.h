#pragma once
// The timeline of an NTFS file table in the bodyfile form of The Sleuth Kit's `fls -r -m /`
// (MD5|name|inode|mode|UID|GID|size|atime|mtime|ctime|crtime), from an image of a volume or
// from a $MFT copied out alone: a developer checks what a collected file table says against
// the reference tools, line for line.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// An ISO 8601 time as FILETIME ticks: a date, optionally "T" or a space and hours and
// minutes, seconds and a fraction, then "Z" or an offset such as "+02:00"; UTC when none is
// given. Nothing for any other text or an impossible date.
std::optional<uint64_t> isoTicks(std::string_view text);

// ntfs-timeline IMAGE-OR-$MFT [--since ISO-TIME]: prints the lines on out, each name's
// $FILE_NAME line and one line per named stream among them, deleted entries marked as fls
// marks them; --since keeps the lines with a time at or after it. The table is read twice,
// once for the folders' names and once to print, so that only the names stay in memory.
// Entries that cannot be read are noted on err. Returns the exit status: 0; 1 when entries
// could not be read; 2 for wrong arguments, an input that is neither a volume nor a table, or
// lines that could not be written.
int ntfsTimeline(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
