// A change journal's $J stream from the fuzzer's bytes, given in small pieces: every record
// name is valid UTF-8 without NULs, every record lies where the reading has been, the notes
// stay within their bound and the reading reaches the end of the data.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "access/usnjournal.h"
#include "base/spansource.h"
#include "base/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte chooses how the source cuts the data, so records are met across reads.
  size_t piece = 1 + data[0] % 64;
  auto bytes = std::as_bytes(std::span(data + 1, size - 1));
  spanSource in(bytes, piece);
  const int64_t start = 4096;
  int64_t last = start - 1;
  size_t notes = 0, records = 0;
  auto read = readUsnJournal(
      in, start,
      [&](const usnRecord& r) {
        if (validUTF8(r.name) != r.name || r.name.find('\0') != std::string::npos) __builtin_trap();
        // Names are at most as long as a record, 3 bytes of UTF-8 for each unit.
        if (r.name.size() > 3 * usnRecordMax / 2) __builtin_trap();
        if (r.offset <= last || r.offset % 8 != 0 || r.offset >= start + static_cast<int64_t>(bytes.size()))
          __builtin_trap();
        last = r.offset;
        // A record takes at least the 64 bytes of a version 2 record.
        if (++records > bytes.size() / 64) __builtin_trap();
        return true;
      },
      [&](const std::string& note) {
        if (validUTF8(note) != note) __builtin_trap();
        ++notes;
      });
  if (!read) __builtin_trap();  // a source in memory never fails
  // The bounded notes, their two summaries, one for an unknown version, one for wide
  // identifiers.
  if (notes > usnNotesMax + 4) __builtin_trap();
  if (read->end != start + static_cast<int64_t>(bytes.size())) __builtin_trap();
  if (read->damagedBytes > static_cast<int64_t>(bytes.size())) __builtin_trap();
  return 0;
}
