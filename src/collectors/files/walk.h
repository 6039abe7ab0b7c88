#pragma once
// The walk of folder trees that the websites and recent-files steps share: every entry once,
// each folder's entries in name order, described by the folder listing alone, so that a
// file that is not opened costs one directory entry. Links and junctions are entries of
// their own, never followed.

#include <cstdint>
#include <functional>
#include <string>

#include "sys/file.h"
#include "sys/filekind.h"

struct walkEntry {
  std::string name;    // UTF-8; what cannot be written so is replaced
  nativeString exact;  // the name as the listing spelled it
  fileKind kind = fileKind::regular;
  bool readOnly = false;
  int64_t size = 0;
  fileTime modified{};
  fileTime created{};
};

// What the visitor wants after an entry: go on (and enter it when it is a folder), go on
// without entering it, or end the whole walk.
enum class walkNext { go, skip, stop };

// Calls visit for every entry below root, depth first: a folder's entries come right after
// the folder itself. `folder` is the entry's folder, in text and exact form. A folder that
// cannot be listed is passed over, and so is a root that is no folder (a link included). `over` is asked
// while a long listing is read, so a stopped step does not wait for a folder of millions of entries.
void walkTree(const std::string& root,
              const std::function<walkNext(const sysPath& folder, const walkEntry& entry)>& visit,
              const std::function<bool()>& over);

// The entry's full path in both forms.
sysPath entryPath(const sysPath& folder, const walkEntry& entry);
