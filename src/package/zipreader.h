#pragma once
// Reads ZIP archives that may be damaged or built to do harm: every length, count and offset
// is checked against the file before it is used, entries may not overlap each other or the
// central directory, and an entry's data streams through constant memory with its CRC-32
// and size checked at the end.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/source.h"
#include "sys/randomaccess.h"

struct zipEntry {
  std::string name;  // as stored: not cleaned, perhaps not even UTF-8
  uint16_t method = 0;
  uint16_t flags = 0;
  uint32_t crc = 0;
  uint64_t compressedSize = 0;
  uint64_t size = 0;
  // From the extended timestamp field, else from the DOS time and date (local time).
  std::optional<std::chrono::system_clock::time_point> modified;
  uint64_t offset = 0;  // of the local header
};

struct zipReaderLimits {
  // The central directory is read into memory whole; a bigger one is refused.
  uint64_t directoryBytes = 256 << 20;
  // Each record costs some hundred bytes in memory beside its bytes in the directory.
  uint64_t records = UINT64_MAX;
};

class zipReader {
 public:
  // Reads the end records and the central directory. The file must outlive the reader
  // and every source it opens.
  static result<zipReader> open(randomAccess& file, zipReaderLimits limits = {});

  const std::vector<zipEntry>& entries() const { return entries_; }

  // The data of entries()[index], inflated. Its last read fails when the CRC-32 or the size
  // differs from the directory's; data read before that has reached the caller.
  result<std::unique_ptr<source>> openEntry(size_t index) const;

 private:
  zipReader(randomAccess& file, std::vector<zipEntry> entries, std::vector<uint64_t> ends)
      : file_(&file), entries_(std::move(entries)), ends_(std::move(ends)) {}
  randomAccess* file_;
  std::vector<zipEntry> entries_;
  std::vector<uint64_t> ends_;  // where the room of each entry ends: the next entry or the directory
};
