#include "access/mftfile.h"

#include <algorithm>

#include "access/ntfslibrary.h"
#include "base/bytereader.h"
#include "base/text.h"

namespace {

// Record sizes NTFS has used: 1 KiB on every Windows, 4 KiB on disks of 4 KiB sectors.
constexpr uint32_t smallestRecord = 256;
constexpr uint32_t largestRecord = 65536;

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
  uint64_t count = 0;
  if (libfsntfs_mft_metadata_file_get_number_of_file_entries(l->table, &count, &err) != 1)
    return std::unexpected(libError("open file table", err));
  std::unique_ptr<mftFile> t(new mftFile());
  t->lib_ = std::move(l);
  t->recordBytes_ = recordBytes;
  // A table cut short holds fewer records than its own entry claims.
  t->count_ = std::min<uint64_t>(count, static_cast<uint64_t>(*size) / recordBytes);
  return t;
}

mftFile::~mftFile() = default;

std::vector<std::byte> mftFile::record(uint64_t index) {
  std::vector<std::byte> bytes(recordBytes_);
  auto got = lib_->file->readAt(static_cast<int64_t>(index * recordBytes_), bytes);
  if (!got || *got != bytes.size()) return {};
  return bytes;
}

result<ntfsEntry> mftFile::entry(uint64_t index) {
  if (index >= count_)
    return fail(strf("entry %llu lies past the file table", static_cast<unsigned long long>(index)));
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
