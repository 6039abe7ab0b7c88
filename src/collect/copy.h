#pragma once
// Copies of files and folder trees of the examined machine into the package. Trouble
// becomes a note of the step; files and folders that are not there are passed over.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "sys/file.h"

class step;

// A file that grows while it is copied is taken with at most this much growth.
constexpr int64_t copyGrowth = 64LL << 20;

// Copies one regular file into the package under name; with keep > 0, only its last keep
// bytes. True when the file went into the package.
bool file(step& s, const std::string& path, std::string_view name, int64_t keep = 0);
// The same for a path in its exact system form, as a folder listing gives it; notes name
// path.text.
bool file(step& s, const sysPath& path, std::string_view name, int64_t keep = 0);

// A folder as the system reads a configured path (a trailing blank or dot dropped), in the
// literal form below which each entry is reached by the exact name its listing gives, so a
// name with a lone surrogate or a trailing dot or blank is still opened.
sysPath listedFolder(const std::string& folder);
// An entry of a folder listing under a folder from listedFolder.
sysPath entryPath(const sysPath& folder, const folderEntry& entry);

// Whether a file found by tree is copied, judged by its path and what the system says of it.
using treeFilter = std::function<bool(const std::string& path, const fileStat& info)>;

// Copies the regular files of folder, and of its subfolders down to depth levels (0: the
// folder's own files), under packageFolder, in name order. Links, junctions and devices are
// passed over, never followed. Ends early when the step is over. Returns the files copied.
int tree(step& s, const std::string& folder, std::string_view packageFolder, int64_t keep, int depth,
         const treeFilter& filter = {});
