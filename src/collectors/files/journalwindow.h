#pragma once
// The change journal's records of the time window: the volume's own account of every file
// made, renamed and deleted, also of a file whose entry is long reused.

#include <string>

#include "access/ntfs.h"
#include "access/ntfspaths.h"

class step;

// Reads the journal's data (`journal`, standing at `offset`, its first allocated byte):
// the records of the window as "ntfs/usn.jsonl", in the journal's order, and a lead for
// every program or script deleted in the window. Paths go through `paths`, after `drive`.
// Gives the count of records in the window.
size_t readJournalWindow(step& s, source& journal, int64_t offset, const ntfsPathBook& paths,
                         const std::string& drive);
