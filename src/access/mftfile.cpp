#include "access/mftfile.h"

#include <algorithm>

#include "access/ntfslibrary.h"
#include "access/ntfsrecord.h"
#include "base/bytereader.h"
#include "base/text.h"

namespace {

// Record sizes NTFS has used: 1 KiB on every Windows, 4 KiB on disks of 4 KiB sectors.
constexpr uint32_t smallestRecord = 256;
constexpr uint32_t largestRecord = 65536;

constexpr size_t scanRecords = 1024;  // read at a time when looking for broken records

bool fileRecord(std::span<const std::byte> record) {
  return record.size() >= 4 && record[0] == std::byte{'F'} && record[1] == std::byte{'I'} &&
         record[2] == std::byte{'L'} && record[3] == std::byte{'E'};
}

// A file table in which some records read as zeros, as an unused record may: the library
// refuses a whole table when one record's header does not hold together, and that must not
// cost every other entry.
class maskedTable : public randomAccess {
 public:
  maskedTable(std::shared_ptr<randomAccess> file, uint32_t recordBytes, std::vector<uint64_t> masked)
      : file_(std::move(file)), recordBytes_(recordBytes), masked_(std::move(masked)) {}

  result<size_t> readAt(int64_t offset, std::span<std::byte> buf) override {
    auto got = file_->readAt(offset, buf);
    if (!got) return got;
    auto from = static_cast<uint64_t>(offset);
    auto to = from + *got;
    for (auto it = std::lower_bound(masked_.begin(), masked_.end(), from / recordBytes_);
         it != masked_.end() && *it * recordBytes_ < to; ++it) {
      uint64_t start = std::max(from, *it * recordBytes_);
      uint64_t end = std::min(to, (*it + 1) * recordBytes_);
      std::fill(buf.begin() + static_cast<ptrdiff_t>(start - from),
                buf.begin() + static_cast<ptrdiff_t>(end - from), std::byte{0});
    }
    return got;
  }
  result<int64_t> size() override { return file_->size(); }

 private:
  std::shared_ptr<randomAccess> file_;
  uint32_t recordBytes_;
  std::vector<uint64_t> masked_;  // in order
};

// The records that claim to be records but whose attributes do not hold together.
result<std::vector<uint64_t>> brokenRecords(randomAccess& file, uint32_t recordBytes, int64_t size) {
  std::vector<uint64_t> broken;
  std::vector<std::byte> chunk(scanRecords * recordBytes);
  uint64_t records = static_cast<uint64_t>(size) / recordBytes;
  for (uint64_t first = 0; first < records; first += scanRecords) {
    auto got = file.readAt(static_cast<int64_t>(first * recordBytes), chunk);
    if (!got) return std::unexpected(got.error());
    for (size_t i = 0; (i + 1) * recordBytes <= *got; i++) {
      std::span<std::byte> record = std::span(chunk).subspan(i * recordBytes, recordBytes);
      if (!fileRecord(record)) continue;
      (void)applyFixups(record);
      if (!recordLayout(record).whole) broken.push_back(first + i);
    }
  }
  return broken;
}

}  // namespace

struct mftFile::lib {
  std::shared_ptr<randomAccess> file;
  intptr_t* io = nullptr;
  libfsntfs_mft_metadata_file_t* table = nullptr;

  ~lib() {
    if (table) {
      libfsntfs_mft_metadata_file_close(table, nullptr);
      libfsntfs_mft_metadata_file_free(&table, nullptr);
    }
    if (io) libbfio_handle_free(&io, nullptr);
  }
};

result<std::unique_ptr<mftFile>> mftFile::open(std::shared_ptr<randomAccess> file) {
  auto size = file->size();
  if (!size) return std::unexpected(size.error());
  std::vector<std::byte> header(48);
  auto got = file->readAt(0, header);
  if (!got) return std::unexpected(got.error());
  byteReader r(std::span<const std::byte>(header).first(*got));
  uint32_t magic = r.u32();
  r.skip(24);
  uint32_t recordBytes = r.u32();  // the record's allocated size
  if (r.failed || magic != 0x454C4946 /* "FILE" */)
    return fail("not a file table: its first record is no FILE record");
  if (recordBytes < smallestRecord || recordBytes > largestRecord || (recordBytes & (recordBytes - 1)) != 0)
    return fail(strf("not a file table: its first record claims %u bytes", recordBytes));

  auto l = openLibrary(file);
  std::vector<uint64_t> broken;
  if (!l) {
    auto found = brokenRecords(*file, recordBytes, *size);
    if (!found) return std::unexpected(found.error());
    if (found->empty()) return std::unexpected(l.error());
    broken = std::move(*found);
    l = openLibrary(std::make_shared<maskedTable>(file, recordBytes, broken));
    if (!l) return std::unexpected(l.error());
  }
  libfsntfs_error_t* err = nullptr;
  uint64_t count = 0;
  if (libfsntfs_mft_metadata_file_get_number_of_file_entries((*l)->table, &count, &err) != 1)
    return std::unexpected(libError("open file table", err));
  std::unique_ptr<mftFile> t(new mftFile());
  t->lib_ = std::move(*l);
  t->file_ = std::move(file);
  t->broken_ = std::move(broken);
  t->recordBytes_ = recordBytes;
  // A table cut short holds fewer records than its own entry claims.
  t->count_ = std::min<uint64_t>(count, static_cast<uint64_t>(*size) / recordBytes);
  t->claimed_ = t->count_;
  auto own = t->record(0);
  if (!own.empty() && applyFixups(own))
    for (const ntfsAttribute& a : recordLayout(own).attributes)
      if (a.type == LIBFSNTFS_ATTRIBUTE_TYPE_DATA && a.name.empty() && a.firstVcn == 0)
        t->claimed_ = std::max<uint64_t>(t->count_, static_cast<uint64_t>(a.size) / recordBytes);
  return t;
}

result<std::unique_ptr<mftFile::lib>> mftFile::openLibrary(std::shared_ptr<randomAccess> file) {
  auto l = std::make_unique<lib>();
  l->file = std::move(file);
  auto io = ioHandleOver(*l->file);
  if (!io) return std::unexpected(io.error());
  l->io = *io;
  libfsntfs_error_t* err = nullptr;
  if (libfsntfs_mft_metadata_file_initialize(&l->table, &err) != 1)
    return std::unexpected(libError("open file table", err));
  if (libfsntfs_mft_metadata_file_open_file_io_handle(l->table, l->io, LIBFSNTFS_OPEN_READ, &err) != 1) {
    libfsntfs_mft_metadata_file_free(&l->table, nullptr);
    return std::unexpected(libError("open file table", err));
  }
  return l;
}

mftFile::~mftFile() = default;

std::vector<std::byte> mftFile::record(uint64_t index) {
  std::vector<std::byte> bytes(recordBytes_);
  auto got = file_->readAt(static_cast<int64_t>(index * recordBytes_), bytes);
  if (!got || *got != bytes.size()) return {};
  return bytes;
}

result<ntfsEntry> mftFile::entry(uint64_t index) {
  if (index >= count_)
    return fail(strf("entry %llu lies past the file table", static_cast<unsigned long long>(index)));
  if (std::binary_search(broken_.begin(), broken_.end(), index))
    return fail("its record does not hold together: an attribute runs past its end");
  std::lock_guard lock(mu_);
  libfsntfs_error_t* err = nullptr;
  entryHandle h;
  if (libfsntfs_mft_metadata_file_get_file_entry_by_index(lib_->table, index, &h.e, &err) != 1)
    return std::unexpected(libError("read entry", err));
  ntfsEntry e = entryOf(h.e, index, record(index));
  // Without the volume the library cannot size a stream; the record says what it holds.
  if (!e.directory)
    for (const ntfsAttribute& a : e.attributes)
      if (a.type == LIBFSNTFS_ATTRIBUTE_TYPE_DATA && a.name.empty() && a.firstVcn == 0) e.size = a.size;
  return e;
}
