#pragma once
// An NTFS volume read from its raw bytes, through The libyal NTFS library, so that files
// Windows keeps locked (hives, the file table, the change journal) are copied as the disk
// holds them. The volume comes through a randomAccess: a Windows volume handle in a
// collection, an image file in the tests.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "access/ntfsrecord.h"
#include "base/error.h"
#include "base/source.h"
#include "sys/randomaccess.h"

// The four times NTFS keeps in one attribute, as FILETIME ticks (100 ns since 1601); 0 when
// absent.
struct ntfsTimes {
  uint64_t created = 0;
  uint64_t modified = 0;
  uint64_t changed = 0;  // the entry's own change ("MFT modified")
  uint64_t accessed = 0;
  // The attribute is there, so its times are what it holds, a 0 too: a program can set them
  // to anything.
  bool present = false;
};

// One name of an entry: an entry has one per hard link, and a short name besides.
struct ntfsName {
  std::string name;
  uint64_t parent = 0;  // entry number of the folder the name is in
  uint16_t parentSequence = 0;
  uint8_t space = 0;       // 0 POSIX, 1 Windows, 2 DOS, 3 both
  ntfsTimes times;         // the name attribute's own times
  uint32_t fileFlags = 0;  // the name's copy of the file's flags (0x10000000: a folder)
  int32_t attribute = -1;  // its attribute's number in the entry's own record; -1 when elsewhere
};

// What the file table says of one entry.
struct ntfsEntry {
  uint64_t index = 0;
  uint16_t sequence = 0;
  bool inUse = false;
  bool directory = false;
  bool extension = false;  // holds attributes of another entry, is no file by itself
  bool damaged = false;    // its record's fixups do not match: what it says is doubtful
  int64_t size = 0;        // of the unnamed data stream
  ntfsTimes standard;      // from $STANDARD_INFORMATION
  std::vector<ntfsName> names;
  std::vector<std::string> streams;       // names of the named data streams
  uint64_t base = 0;                      // of an extension: the entry it holds attributes of
  uint16_t recordFlags = 0;               // the record header's: in use 0x01, holds a folder's index 0x02
  uint32_t fileFlags = 0;                 // $STANDARD_INFORMATION's: read-only 0x01, hidden 0x02, system 0x04
  uint32_t owner = 0;                     // the owner number, which only the long $STANDARD_INFORMATION has
  std::vector<ntfsAttribute> attributes;  // of the entry's own record, in its order; none if damaged
};

class ntfsData;

class ntfsVolume {
 public:
  // Reads the boot sector and the file table's own entry; an error when the volume is not
  // NTFS or its file table cannot be read.
  static result<std::shared_ptr<ntfsVolume>> open(std::shared_ptr<randomAccess> disk);
  ~ntfsVolume();
  ntfsVolume(const ntfsVolume&) = delete;
  ntfsVolume& operator=(const ntfsVolume&) = delete;

  // Entries the file table has room for (its size over the entry size).
  uint64_t entryCount() const { return count_; }
  result<ntfsEntry> entry(uint64_t index);

  // The entry of a path inside the volume ("Windows\System32\config\SYSTEM", either
  // separator, no drive), each name compared as NTFS compares names: through the volume's
  // own upper-case table. Short names are found too.
  result<uint64_t> find(std::string_view path);

  // An entry's record as the disk holds it at this moment, read past the library's caches:
  // a copy compares it before and after to tell a file that changed while it was read.
  result<std::vector<std::byte>> recordOnDisk(uint64_t index);

  // A reader of an entry's data: the unnamed stream, or the named one. Compressed and
  // sparse data come out as Windows would give them.
  result<std::unique_ptr<ntfsData>> data(uint64_t index, std::string_view stream = {});

  struct lib;  // the library's handles, and the lock every call into it holds

 private:
  ntfsVolume() = default;
  result<uint64_t> child(uint64_t folder, std::string_view name);
  // The record as the file table's stream holds it, fixups in place; empty when it cannot be read.
  std::vector<std::byte> tableRecord(uint64_t index);

  std::shared_ptr<lib> lib_;
  std::unique_ptr<ntfsData> table_;  // the file table's own data, for the raw records
  uint32_t recordBytes_ = 1024;
  std::vector<char16_t> upcase_;
  uint64_t count_ = 0;
};

// A data stream being read. It keeps the volume's handles alive, so it may outlive the
// ntfsVolume it came from. The library is not used from two tasks at once: every read takes
// the volume's lock.
class ntfsData : public source {
 public:
  ~ntfsData() override;
  // What the runs hold, where the record claims more than that.
  int64_t size() const { return size_; }
  // Where the first allocated byte lies: the change journal's data starts with a sparse
  // stretch that can be tens of gigabytes of nothing.
  result<int64_t> firstAllocated();
  status seek(int64_t offset);
  readResult read(std::span<std::byte> buf) override;

  // Where a byte of the stream lies on the volume, and how many bytes follow it there
  // before its run ends; an error for a byte of a sparse stretch or beyond the runs.
  struct placed {
    int64_t at;
    int64_t left;
  };
  result<placed> onDisk(int64_t offset);

  struct handles;
  ntfsData(std::unique_ptr<handles> h, int64_t size, int64_t claimed);

 private:
  readResult readRuns(std::span<std::byte> buf);  // with the volume's lock held

  std::unique_ptr<handles> h_;
  int64_t size_;
  int64_t claimed_;
  int64_t pos_ = 0;
};

// Reads at any offset of a data stream, for a reader that asks for pages where it needs
// them (a database far larger than memory): the stream is never read whole.
class ntfsStreamAccess : public randomAccess {
 public:
  explicit ntfsStreamAccess(std::unique_ptr<ntfsData> data) : data_(std::move(data)) {}
  result<size_t> readAt(int64_t offset, std::span<std::byte> buf) override;
  result<int64_t> size() override { return data_->size(); }

 private:
  std::unique_ptr<ntfsData> data_;
};
