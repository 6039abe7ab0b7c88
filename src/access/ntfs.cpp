#include "access/ntfs.h"

#include <algorithm>
#include <mutex>

#include "access/libfsntfs.h"
#include "access/ntfslibrary.h"
#include "access/ntfsrecord.h"
#include "base/text.h"
#include "base/utf16.h"

namespace {

// The file table's entry of the upper-case table, and of the root folder.
constexpr uint64_t upcaseEntry = 10;
constexpr uint64_t rootEntry = 5;
// The upper-case table maps every UTF-16 unit: 65,536 of two bytes.
constexpr size_t upcaseUnits = 65536;
// A path deeper than this is no path Windows can make; the bound keeps the walk short.
constexpr size_t deepestPath = 512;

std::u16string utf16Of(libfsntfs_file_entry_t* e) {
  size_t units = 0;
  libfsntfs_error_t* err = nullptr;
  if (libfsntfs_file_entry_get_utf16_name_size(e, &units, &err) != 1 || units == 0) {
    libfsntfs_error_free(&err);
    return {};
  }
  std::u16string name(units, u'\0');
  if (libfsntfs_file_entry_get_utf16_name(e, reinterpret_cast<uint16_t*>(name.data()), units, &err) != 1) {
    libfsntfs_error_free(&err);
    return {};
  }
  name.resize(units - 1);
  return name;
}

}  // namespace

struct ntfsVolume::lib {
  // Recursive, because a reader that fails half-made is freed while the lock is held.
  std::recursive_mutex mu;
  std::shared_ptr<randomAccess> disk;
  intptr_t* io = nullptr;
  libfsntfs_volume_t* volume = nullptr;

  ~lib() {
    if (volume) {
      libfsntfs_volume_close(volume, nullptr);
      libfsntfs_volume_free(&volume, nullptr);
    }
    if (io) libbfio_handle_free(&io, nullptr);
  }
};

namespace {

struct extent {
  int64_t at;  // on the volume, in bytes
  int64_t length;
  bool sparse;
  bool compressed;
};

}  // namespace

struct ntfsData::handles {
  std::shared_ptr<ntfsVolume::lib> lib;
  entryHandle entry;
  libfsntfs_data_stream_t* stream = nullptr;  // none for the unnamed stream
  // Where the data is read from its runs directly (neither compressed nor encrypted): the
  // runs, and the valid data length past which it reads as zeros; -1 where the library reads.
  std::vector<extent> runs;
  int64_t valid = -1;
  size_t run = 0;  // the run the last read ended in, and where it starts in the stream
  int64_t runStart = 0;
  ~handles() {
    std::lock_guard lock(lib->mu);
    if (stream) libfsntfs_data_stream_free(&stream, nullptr);
    if (entry.e) libfsntfs_file_entry_free(&entry.e, nullptr);
  }
};

namespace {

// The stretches of a stream in logical order, with the volume's lock held.
result<std::vector<extent>> extentsOf(ntfsData::handles& h) {
  libfsntfs_error_t* err = nullptr;
  int count = 0;
  int r = h.stream ? libfsntfs_data_stream_get_number_of_extents(h.stream, &count, &err)
                   : libfsntfs_file_entry_get_number_of_extents(h.entry.e, &count, &err);
  if (r != 1) return std::unexpected(libError("read extents", err));
  std::vector<extent> out;
  for (int i = 0; i < count; i++) {
    off64_t at = 0;
    size64_t length = 0;
    uint32_t flags = 0;
    r = h.stream ? libfsntfs_data_stream_get_extent_by_index(h.stream, i, &at, &length, &flags, &err)
                 : libfsntfs_file_entry_get_extent_by_index(h.entry.e, i, &at, &length, &flags, &err);
    if (r != 1) return std::unexpected(libError("read extents", err));
    out.push_back({static_cast<int64_t>(at), static_cast<int64_t>(length),
                   (flags & LIBFSNTFS_EXTENT_FLAG_IS_SPARSE) != 0,
                   (flags & LIBFSNTFS_EXTENT_FLAG_IS_COMPRESSED) != 0});
  }
  return out;
}

// The valid data length of a stream whose bytes lie plainly in its runs, from its first
// piece in the entry's record (fixups in place); -1 when the record does not show that piece,
// or the data is compressed or encrypted, so that only the library can read it right.
int64_t plainValidLength(std::vector<std::byte> record, std::string_view stream) {
  constexpr uint32_t dataType = 0x80;
  constexpr uint16_t compressedOrEncrypted = 0x0001 | 0x4000;
  if (record.empty() || !applyFixups(record)) return -1;
  for (const auto& a : recordLayout(record).attributes)
    if (a.type == dataType && a.name == stream && !a.resident && a.firstVcn == 0)
      return (a.flags & compressedOrEncrypted) != 0 ? -1 : a.valid;
  return -1;
}

}  // namespace

result<std::shared_ptr<ntfsVolume>> ntfsVolume::open(std::shared_ptr<randomAccess> disk) {
  auto l = std::make_shared<lib>();
  l->disk = std::move(disk);
  libfsntfs_error_t* err = nullptr;
  auto io = ioHandleOver(*l->disk);
  if (!io) return std::unexpected(io.error());
  l->io = *io;
  if (libfsntfs_volume_initialize(&l->volume, &err) != 1)
    return std::unexpected(libError("open volume", err));
  if (libfsntfs_volume_open_file_io_handle(l->volume, l->io, LIBFSNTFS_OPEN_READ, &err) != 1) {
    libfsntfs_volume_free(&l->volume, nullptr);
    return std::unexpected(libError("open volume", err));
  }
  std::shared_ptr<ntfsVolume> v(new ntfsVolume());
  v->lib_ = std::move(l);
  uint64_t count = 0;
  if (libfsntfs_volume_get_number_of_file_entries(v->lib_->volume, &count, &err) != 1)
    return std::unexpected(libError("open volume", err));
  v->count_ = count;
  // The file table's own record may lie about its size: count only the records its runs hold.
  uint32_t recordBytes = 0;
  if (libfsntfs_volume_get_mft_entry_size(v->lib_->volume, &recordBytes, &err) != 1 || recordBytes == 0)
    return std::unexpected(libError("open volume", err));
  auto table = v->data(0);
  if (!table) return std::unexpected(table.error());
  v->count_ = std::min<uint64_t>(count, static_cast<uint64_t>((*table)->size()) / recordBytes);
  v->recordBytes_ = recordBytes;
  v->table_ = std::move(*table);
  // Made again now that its own record can be read, so that the records are read from the
  // table's runs directly, as its copy is.
  if (auto direct = v->data(0)) v->table_ = std::move(*direct);

  // Without the volume's own table, names are compared by Unicode's simple upper case of
  // the first plane's letters, which is what the table holds on every Windows since 2000.
  v->upcase_.resize(upcaseUnits);
  for (size_t i = 0; i < upcaseUnits; i++) v->upcase_[i] = static_cast<char16_t>(i);
  for (char16_t c = u'a'; c <= u'z'; c++) v->upcase_[c] = static_cast<char16_t>(c - 32);
  if (auto table = v->data(upcaseEntry)) {
    std::vector<std::byte> bytes(upcaseUnits * 2);
    size_t got = 0;
    while (got < bytes.size()) {
      readResult r = (*table)->read(std::span(bytes).subspan(got));
      got += r.n;
      if (r.err || r.n == 0) break;
    }
    if (got == bytes.size())
      for (size_t i = 0; i < upcaseUnits; i++)
        v->upcase_[i] = static_cast<char16_t>(std::to_integer<uint16_t>(bytes[2 * i]) |
                                              std::to_integer<uint16_t>(bytes[2 * i + 1]) << 8);
  }
  return v;
}

ntfsVolume::~ntfsVolume() = default;

result<ntfsEntry> ntfsVolume::entry(uint64_t index) {
  std::lock_guard lock(lib_->mu);
  libfsntfs_error_t* err = nullptr;
  entryHandle h;
  if (libfsntfs_volume_get_file_entry_by_index(lib_->volume, index, &h.e, &err) != 1)
    return std::unexpected(libError("read entry", err));
  return entryOf(h.e, index, tableRecord(index));
}

result<std::vector<std::byte>> ntfsVolume::recordOnDisk(uint64_t index) {
  if (!table_) return fail("the file table is not open");
  std::vector<std::byte> record(recordBytes_);
  size_t got = 0;
  while (got < record.size()) {
    auto where = table_->onDisk(static_cast<int64_t>(index * recordBytes_ + got));
    if (!where) return std::unexpected(where.error());
    size_t piece =
        static_cast<size_t>(std::min<int64_t>(where->left, static_cast<int64_t>(record.size() - got)));
    std::lock_guard lock(lib_->mu);
    auto n = lib_->disk->readAt(where->at, std::span(record).subspan(got, piece));
    if (!n) return std::unexpected(n.error());
    if (*n != piece) return fail("the record lies past the end of the volume");
    got += piece;
  }
  return record;
}

std::vector<std::byte> ntfsVolume::tableRecord(uint64_t index) {
  if (!table_ || !table_->seek(static_cast<int64_t>(index * recordBytes_))) return {};
  std::vector<std::byte> record(recordBytes_);
  size_t got = 0;
  while (got < record.size()) {
    readResult r = table_->read(std::span(record).subspan(got));
    got += r.n;
    if (r.err || r.n == 0) break;
  }
  if (got != record.size()) return {};
  return record;
}

result<uint64_t> ntfsVolume::child(uint64_t folder, std::string_view name) {
  std::lock_guard lock(lib_->mu);
  libfsntfs_error_t* err = nullptr;
  entryHandle dir;
  if (libfsntfs_volume_get_file_entry_by_index(lib_->volume, folder, &dir.e, &err) != 1)
    return std::unexpected(libError("read entry", err));
  uint64_t ref = 0;
  // The library's own search compares case by the C library's rules: right for the plain
  // Latin letters Windows names mostly have. Only when it finds nothing are the names
  // compared one by one through the volume's table.
  {
    entryHandle found;
    int r = libfsntfs_file_entry_get_sub_file_entry_by_utf8_name(
        dir.e, reinterpret_cast<const uint8_t*>(name.data()), name.size(), &found.e, &err);
    if (r == 1 && libfsntfs_file_entry_get_file_reference(found.e, &ref, &err) == 1)
      return ref & 0xFFFFFFFFFFFFULL;
    libfsntfs_error_free(&err);
  }
  std::u16string want = u16(name);
  auto upper = [&](std::u16string_view s) {
    std::u16string u(s);
    for (auto& c : u) c = upcase_[c];
    return u;
  };
  std::u16string wantUpper = upper(want);
  int children = 0;
  if (libfsntfs_file_entry_get_number_of_sub_file_entries(dir.e, &children, &err) != 1)
    return std::unexpected(libError("read folder", err));
  for (int i = 0; i < children; i++) {
    entryHandle c;
    if (libfsntfs_file_entry_get_sub_file_entry_by_index(dir.e, i, &c.e, &err) != 1) {
      libfsntfs_error_free(&err);
      continue;
    }
    std::u16string have = utf16Of(c.e);
    if (have.size() == want.size() && upper(have) == wantUpper &&
        libfsntfs_file_entry_get_file_reference(c.e, &ref, &err) == 1)
      return ref & 0xFFFFFFFFFFFFULL;
    libfsntfs_error_free(&err);
  }
  return std::unexpected(error{"find", std::string(name), 0, "not on the volume", errorKind::notFound});
}

result<uint64_t> ntfsVolume::find(std::string_view path) {
  uint64_t at = rootEntry;
  size_t depth = 0;
  while (!path.empty()) {
    size_t cut = path.find_first_of("\\/");
    std::string_view name = path.substr(0, cut);
    path = cut == std::string_view::npos ? std::string_view{} : path.substr(cut + 1);
    if (name.empty() || name == ".") continue;
    if (++depth > deepestPath) return fail("the path is deeper than any on a volume");
    auto next = child(at, name);
    if (!next) {
      next.error().path = std::string(name);
      return next;
    }
    at = *next;
  }
  return at;
}

result<std::unique_ptr<ntfsData>> ntfsVolume::data(uint64_t index, std::string_view stream) {
  std::lock_guard lock(lib_->mu);
  libfsntfs_error_t* err = nullptr;
  auto h = std::make_unique<ntfsData::handles>();
  h->lib = lib_;
  if (libfsntfs_volume_get_file_entry_by_index(lib_->volume, index, &h->entry.e, &err) != 1)
    return std::unexpected(libError("read entry", err));
  // The library applies fixups without refusing a record whose sectors do not match; its
  // run list cannot be trusted to say where the data lies. While the volume opens, the file
  // table's own stream is not there yet, and the record is not read.
  std::vector<std::byte> record = tableRecord(index);
  if (table_ && (record.empty() || !fixupsMatch(record)))
    return std::unexpected(error{"read", {}, 0, "the entry's record is damaged"});
  size64_t size = 0;
  if (stream.empty()) {
    if (libfsntfs_file_entry_get_size(h->entry.e, &size, &err) != 1)
      return std::unexpected(libError("read", err));
  } else {
    int r = libfsntfs_file_entry_get_alternate_data_stream_by_utf8_name(
        h->entry.e, reinterpret_cast<const uint8_t*>(stream.data()), stream.size(), &h->stream, &err);
    if (r != 1) {
      if (r == 0)
        return std::unexpected(error{"read", std::string(stream), 0, "no such stream", errorKind::notFound});
      return std::unexpected(libError("read", err));
    }
    if (libfsntfs_data_stream_get_size(h->stream, &size, &err) != 1)
      return std::unexpected(libError("read", err));
  }
  // A record may claim more data than its runs hold (a damaged or hostile volume); what lies
  // beyond the runs is on no cluster, so the read ends there with an error.
  auto runs = extentsOf(*h);
  if (!runs) return std::unexpected(runs.error());
  int64_t held = 0;
  bool plain = true;  // no compressed run, and none that points before the volume
  for (const auto& e : *runs) {
    // A damaged run list can give lengths that no volume holds, which would make the size
    // negative.
    if (e.length < 0 || held > INT64_MAX - e.length) return fail("the stream's runs are damaged");
    held += e.length;
    plain = plain && !e.compressed && e.length > 0 && e.at >= 0;
  }
  auto claimed = static_cast<int64_t>(size);
  // Where the record shows that the runs hold the bytes plainly, a read goes straight to them,
  // in the caller's pieces, and the library is not asked at all.
  if (!runs->empty() && plain) h->valid = plainValidLength(std::move(record), stream);
  if (h->valid >= 0) h->runs = std::move(*runs);
  return std::make_unique<ntfsData>(std::move(h), runs->empty() ? claimed : std::min(claimed, held), claimed);
}

ntfsData::ntfsData(std::unique_ptr<handles> h, int64_t size, int64_t claimed)
    : h_(std::move(h)), size_(size), claimed_(claimed) {}
ntfsData::~ntfsData() = default;

status ntfsData::seek(int64_t offset) {
  if (offset < 0) return fail("seek before the start of the data");
  pos_ = offset;
  return {};
}

result<int64_t> ntfsData::firstAllocated() {
  std::lock_guard lock(h_->lib->mu);
  auto runs = extentsOf(*h_);
  if (!runs) return std::unexpected(runs.error());
  int64_t logical = 0;
  for (const auto& e : *runs) {
    if (!e.sparse) return std::min(logical, size_);
    logical += e.length;
  }
  return size_;
}

result<ntfsData::placed> ntfsData::onDisk(int64_t offset) {
  std::lock_guard lock(h_->lib->mu);
  auto runs = extentsOf(*h_);
  if (!runs) return std::unexpected(runs.error());
  int64_t logical = 0;
  for (const auto& e : *runs) {
    if (offset < logical + e.length) {
      if (e.sparse)
        return fail(strf("byte %lld of the stream is on no cluster", static_cast<long long>(offset)));
      return placed{e.at + (offset - logical), logical + e.length - offset};
    }
    logical += e.length;
  }
  return fail(strf("byte %lld lies past the stream's runs", static_cast<long long>(offset)));
}

readResult ntfsData::read(std::span<std::byte> buf) {
  if (pos_ >= size_) {
    if (claimed_ > size_)
      return {0, error{"read",
                       {},
                       0,
                       strf("the entry claims %lld bytes, its runs hold %lld",
                            static_cast<long long>(claimed_), static_cast<long long>(size_))}};
    return {0, endOfData()};
  }
  size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(buf.size()), size_ - pos_));
  std::lock_guard lock(h_->lib->mu);
  if (h_->valid >= 0) return readRuns(buf.first(want));
  libfsntfs_error_t* err = nullptr;
  auto* out = reinterpret_cast<uint8_t*>(buf.data());
  ssize_t n = h_->stream ? libfsntfs_data_stream_read_buffer_at_offset(h_->stream, out, want, pos_, &err)
                         : libfsntfs_file_entry_read_buffer_at_offset(h_->entry.e, out, want, pos_, &err);
  if (n < 0) return {0, libError("read", err)};
  if (n == 0) return {0, error{"read", {}, 0, "the data ends before its size"}};
  pos_ += n;
  return {static_cast<size_t>(n), std::nullopt};
}

readResult ntfsData::readRuns(std::span<std::byte> buf) {
  handles& h = *h_;
  if (pos_ < h.runStart) {
    h.run = 0;
    h.runStart = 0;
  }
  size_t done = 0;
  while (done < buf.size()) {
    while (h.run < h.runs.size() && pos_ >= h.runStart + h.runs[h.run].length)
      h.runStart += h.runs[h.run++].length;
    if (h.run == h.runs.size()) break;
    const extent& e = h.runs[h.run];
    int64_t inRun = pos_ - h.runStart;
    auto part = buf.subspan(done, static_cast<size_t>(std::min<int64_t>(
                                      static_cast<int64_t>(buf.size() - done), e.length - inRun)));
    // Past the valid data length the stream reads as zeros, whatever its clusters still hold.
    size_t meant =
        static_cast<size_t>(std::clamp<int64_t>(h.valid - pos_, 0, static_cast<int64_t>(part.size())));
    if (!e.sparse && meant > 0) {
      auto got = h.lib->disk->readAt(e.at + inRun, part.first(meant));
      if (!got) return {done, got.error()};
      if (*got != meant) return {done, error{"read", {}, 0, "the data lies past the end of the volume"}};
    }
    std::fill(part.begin() + static_cast<std::ptrdiff_t>(e.sparse ? 0 : meant), part.end(), std::byte{0});
    done += part.size();
    pos_ += static_cast<int64_t>(part.size());
  }
  if (done == 0) return {0, error{"read", {}, 0, "the data ends before its size"}};
  return {done, std::nullopt};
}

result<size_t> ntfsStreamAccess::readAt(int64_t offset, std::span<std::byte> buf) {
  if (offset >= data_->size()) return 0;
  if (status moved = data_->seek(offset); !moved) return std::unexpected(moved.error());
  readResult got = fillFrom(*data_, buf);
  if (got.err && !atEnd(got.err) && got.n == 0) return std::unexpected(*got.err);
  return got.n;
}
