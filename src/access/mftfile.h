#pragma once
// A file table copied out of its volume ($MFT alone), read through the NTFS library's reader
// of such files, entry by entry as a volume's table is read. Only what the records hold is
// there: names, times, flags, and the sizes the records state; the data of a non-resident
// stream lies in the volume's clusters, which this file does not have.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "access/ntfs.h"
#include "base/error.h"
#include "sys/randomaccess.h"

class mftFile {
 public:
  // Reads the table's first record for the size of a record; an error when the file is no
  // file table. The library refuses a table in which one record's attributes run past its
  // end; such records are then shown to it as unused ones, and their entries are errors.
  static result<std::unique_ptr<mftFile>> open(std::shared_ptr<randomAccess> file);
  ~mftFile();
  mftFile(const mftFile&) = delete;
  mftFile& operator=(const mftFile&) = delete;

  // Records the file holds whole.
  uint64_t entryCount() const { return count_; }
  // Records the table's own entry says it has: more than the file holds when it was cut
  // short; as many when that entry cannot tell.
  uint64_t claimedCount() const { return claimed_; }
  // The entry's size is its unnamed stream's as the record states it.
  result<ntfsEntry> entry(uint64_t index);

  struct lib;  // the library's handles

 private:
  mftFile() = default;
  static result<std::unique_ptr<lib>> openLibrary(std::shared_ptr<randomAccess> file);
  std::vector<std::byte> record(uint64_t index);

  std::mutex mu_;  // the library is not used from two tasks at once
  std::unique_ptr<lib> lib_;
  std::shared_ptr<randomAccess> file_;
  std::vector<uint64_t> broken_;  // records the library is shown as unused ones, in order
  uint32_t recordBytes_ = 1024;
  uint64_t count_ = 0;
  uint64_t claimed_ = 0;
};
