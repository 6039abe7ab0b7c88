#pragma once
// A $I record of the recycle bin as the record of traces/recycle-bin.jsonl: what it says of
// the deleted file, and what its own place says of whose it is and on which volume.

#include <string_view>

#include "access/recyclebin.h"
#include "records/deletedfile.h"

// `at` is where the $I file lies on the machine, "C:\$Recycle.Bin\<SID>\$IRL4KYI.txt" (a
// "\\?\" in front is allowed): its last element is the record's name, the folder under
// $Recycle.Bin (any letter case) its user's SID, a leading "X:" its drive. What the path
// does not show stays empty.
deletedFile deletedRecord(const recycleRecord& r, std::string_view at);
