#pragma once
// The recycle bin's $I records: for each file moved to $Recycle.Bin\<SID>\, Windows writes a
// small record beside its contents ($R...) that names where the file was, its size and when
// it was deleted. Read from bytes already in memory; the collection copies each whole.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"

// Windows writes at most some hundreds of bytes (a path is at most 32767 characters in the
// newer layout); a larger file is no $I record, and nothing of it is read.
constexpr size_t recycleRecordMax = 64 << 10;

struct recycleRecord {
  uint64_t version = 0;  // 1 up to Windows 8.1, 2 from Windows 10 on
  uint64_t size = 0;     // the deleted file's size in bytes
  uint64_t deleted = 0;  // FILETIME ticks of the deletion
  std::string path;      // where the file was
  // What was missing: a path cut by the end of the record.
  std::vector<std::string> notes;
};

// An error with its reason for a record larger than recycleRecordMax, one too short for the
// fixed fields, a version no Windows writes, and a path length that no record can hold; a
// path cut short by the end of the bytes is kept as far as it goes, with a note.
result<recycleRecord> readRecycleRecord(std::span<const std::byte> bytes);
