#pragma once
// The NTFS change journal ($Extend\$UsnJrnl, its stream $J): one record for every change
// the volume made to a file, its name and its folder, read as a stream so that a journal of
// hundreds of megabytes passes through the memory of one buffer. The records follow the
// layouts Windows documents as USN_RECORD_V2, _V3 and _V4.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/source.h"

// Windows writes the journal a page of 4096 bytes at a time and pads a page's end with zeros
// instead of letting a record run into the next page, so no record it wrote is longer. A
// record that claims more is damage, and being strict keeps a damaged length from
// swallowing the records behind it.
constexpr uint32_t usnRecordMax = 4096;
// Troubles described one by one; past these they are only counted.
constexpr int usnNotesMax = 16;

struct usnRecord {
  uint64_t usn = 0;    // the record's number in the journal
  uint64_t time = 0;   // FILETIME ticks
  uint64_t entry = 0;  // the file's entry in the file table
  uint16_t sequence = 0;
  uint64_t parent = 0;  // the entry of the folder the name is in
  uint16_t parentSequence = 0;
  uint32_t reasons = 0;     // USN_REASON_ bits
  uint32_t attributes = 0;  // FILE_ATTRIBUTE_ bits
  std::string name;         // UTF-8
  int major = 0;            // 2 or 3
  int64_t offset = 0;       // where in the stream the record began
};

struct usnTally {
  int64_t records = 0;       // handed on
  int64_t passed = 0;        // whole records of versions that hold no name (4) or are unknown
  int64_t overlong = 0;      // records read whose length claimed more than their name needs
  int64_t damaged = 0;       // stretches that held no readable record
  int64_t damagedBytes = 0;  // their bytes
  int64_t end = 0;           // the stream offset where the reading ended
};

// Each record in stream order; false ends the reading.
using usnEach = std::function<bool(const usnRecord&)>;
// One line about damage: what was passed over and why.
using usnNote = std::function<void(const std::string&)>;

// Reads the journal's records from `in`, which stands at `startOffset` of the stream (a
// multiple of 8: records begin on 8-byte boundaries, and the journal's first allocated
// byte is where a reader of a sparse $J starts). Zeros between records are passed over.
// Damage becomes notes, and the reading goes on at the next 8-byte boundary. An error only
// when the start offset is not a boundary or the source fails before it gave a byte; a later
// failure of the source becomes a note.
result<usnTally> readUsnJournal(source& in, int64_t startOffset, const usnEach& each, const usnNote& note);

// The reasons as words, in bit order: "data overwrite", "file create", "close"; a bit
// Windows does not document as "0x00000008".
std::vector<std::string> usnReasonWords(uint32_t reasons);
