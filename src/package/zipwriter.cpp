#include "package/zipwriter.h"

#include <algorithm>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

#include "base/stamp.h"
#include "base/text.h"
#include "package/deflate.h"
#include "package/deflateline.h"
#include "package/zipformat.h"

namespace {

using timePoint = std::chrono::system_clock::time_point;

// These endings mark data that deflate would only make slower, not smaller.
constexpr std::string_view storedEndings[] = {".gz", ".xz", ".zst", ".bz2"};

bool storedByName(std::string_view name) {
  std::string low = lower(name);
  for (auto ending : storedEndings)
    if (endsWith(low, ending)) return true;
  return false;
}

bool plainASCII(std::string_view name) {
  for (unsigned char c : name)
    if (c >= 0x80) return false;
  return true;
}

struct entryTime {
  uint16_t dosTime = 0;
  uint16_t dosDate = 0;
  std::optional<uint32_t> unixSeconds;
};

entryTime timeFields(std::optional<timePoint> modified) {
  if (!modified) return {};
  auto parts = localFields(*modified);
  if (!parts) return {};
  int year = parts->tm_year + 1900;
  if (year < 1980 || year > 2099) return {};
  entryTime t;
  t.dosDate = static_cast<uint16_t>((year - 1980) << 9 | (parts->tm_mon + 1) << 5 | parts->tm_mday);
  // A leap second (60) still has to fit the five bits of two-second units.
  int second = std::min(parts->tm_sec, 59);
  t.dosTime = static_cast<uint16_t>(parts->tm_hour << 11 | parts->tm_min << 5 | second / 2);
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(modified->time_since_epoch()).count();
  t.unixSeconds = static_cast<uint32_t>(seconds);
  return t;
}

struct centralRecord {
  std::string name;
  uint16_t flags = 0;
  uint16_t method = 0;
  entryTime time;
  uint32_t crc = 0;
  uint64_t compressed = 0;
  uint64_t size = 0;
  uint64_t offset = 0;
  bool local64 = false;  // the local header has a zip64 field, so the descriptor is long
};

void appendTimestamp(zip::byteWriter& extra, const entryTime& time) {
  if (!time.unixSeconds) return;
  extra.u16(zip::timestampField);
  extra.u16(5);
  extra.u8(1);
  extra.u32(*time.unixSeconds);
}

}  // namespace

struct zipWriter::state {
  state(sink& out, zipOptions opts)
      : buffer(out),
        options(opts),
        line(buffer, opts.level, opts.threads, static_cast<size_t>(std::max(opts.threads, 0)) + 2) {}

  class entrySink : public sink {
   public:
    explicit entrySink(state& s) : st(s) {}
    status write(std::span<const std::byte> data) override { return st.writeData(data); }
    state& st;
  };

  bufferedSink buffer;
  zipOptions options;
  entrySink entry{*this};
  std::optional<error> broken;
  // A deque, so that the line's jobs can hold on to a record while later ones are added.
  std::deque<centralRecord> records;
  // After the records, so that it goes first: its threads are joined before the records and
  // the buffer that the jobs they are sending point into.
  deflateLine line;
  bool open = false;  // the last record is an entry still taking data
  bool finished = false;
  // The open entry's data not yet in line, after `window` bytes of the data before it.
  std::vector<std::byte> piece;
  size_t window = 0;

  status breakWith(error e) {
    if (!broken) broken = e;
    return std::unexpected(std::move(e));
  }

  status checked(status s) {
    if (!s) return breakWith(s.error());
    return s;
  }

  bool zip64Sizes(const centralRecord& r) const {
    return r.size >= options.zip64Sizes || r.compressed >= options.zip64Sizes;
  }

  // Puts the piece in line and starts the next one with its window.
  status putPiece(bool last) {
    centralRecord& r = records.back();
    std::vector<std::byte> next;
    size_t keep = last ? 0 : std::min(deflateWindow, piece.size());
    if (!last) {
      next = line.buffer();
      next.assign(piece.end() - static_cast<ptrdiff_t>(keep), piece.end());
    }
    auto put = line.putPiece(std::move(piece), window, last, &r.compressed);
    piece = std::move(next);
    window = keep;
    return checked(put);
  }

  // Adds data to the piece, growing it at most to its full size.
  void append(std::span<const std::byte> data) {
    size_t need = piece.size() + data.size();
    if (need > piece.capacity())
      piece.reserve(std::min(window + options.pieceSize, std::max(need, 2 * piece.capacity())));
    piece.insert(piece.end(), data.begin(), data.end());
  }

  status writeData(std::span<const std::byte> data) {
    if (broken) return std::unexpected(*broken);
    if (!open) return std::unexpected(error{{}, {}, 0, "no ZIP entry is open"});
    centralRecord& r = records.back();
    r.crc = crc32(r.crc, data);
    r.size += data.size();
    size_t pieceSize = std::max<size_t>(options.pieceSize, 1);
    while (!data.empty()) {
      if (r.method == zip::methodStored) {
        auto part = data.first(std::min(data.size(), pieceSize));
        data = data.subspan(part.size());
        std::vector<std::byte> bytes = line.buffer();
        bytes.assign(part.begin(), part.end());
        if (auto put = checked(line.put(std::move(bytes), &r.compressed)); !put) return put;
        continue;
      }
      // A full piece goes in line only when more data comes, so the last piece of an entry
      // is never empty unless the entry is.
      if (piece.size() - window == pieceSize)
        if (auto put = putPiece(false); !put) return put;
      auto part = data.first(std::min(data.size(), window + pieceSize - piece.size()));
      data = data.subspan(part.size());
      append(part);
    }
    return {};
  }

  status closeEntry() {
    if (!open) return {};
    open = false;
    centralRecord& r = records.back();
    if (r.method == zip::methodDeflate)
      if (auto put = putPiece(true); !put) return put;
    // The descriptor is made when its turn comes, once every piece before it has counted
    // its deflated bytes.
    return checked(line.putLater([this, &r](uint64_t) {
      zip::byteWriter d;
      d.u32(zip::descriptorSignature);
      d.u32(r.crc);
      if (r.local64 || zip64Sizes(r)) {
        d.u64(r.compressed);
        d.u64(r.size);
      } else {
        d.u32(static_cast<uint32_t>(r.compressed));
        d.u32(static_cast<uint32_t>(r.size));
      }
      return std::move(d.bytes);
    }));
  }

  // Whether an entry of this many bytes stays below the zip64 limit also when deflate makes
  // it bigger (stored blocks add 5 bytes in 16 KiB; the margin is far wider).
  bool surelySmall(std::optional<uint64_t> size) const {
    if (!size || *size > options.zip64Sizes) return false;
    return *size + *size / 16 + 64 < options.zip64Sizes;
  }

  status startEntry(std::string_view name, std::optional<timePoint> modified, std::optional<uint64_t> size) {
    centralRecord r;
    r.name = std::string(name);
    r.flags = zip::flagDescriptor | (plainASCII(name) ? 0 : zip::flagUTF8);
    r.method = storedByName(name) ? zip::methodStored : zip::methodDeflate;
    r.time = timeFields(modified);
    r.local64 = !surelySmall(size);

    zip::byteWriter extra;
    if (r.local64) {
      // The sizes follow in the descriptor; the field says that they are 8 bytes long there.
      extra.u16(zip::zip64Field);
      extra.u16(16);
      extra.u64(0);
      extra.u64(0);
    }
    appendTimestamp(extra, r.time);
    zip::byteWriter h;
    h.u32(zip::localSignature);
    h.u16(r.local64 ? zip::versionZip64 : zip::versionDeflate);
    h.u16(r.flags);
    h.u16(r.method);
    h.u16(r.time.dosTime);
    h.u16(r.time.dosDate);
    h.u32(0);  // CRC-32 and sizes follow the data in the descriptor
    h.u32(r.local64 ? zip::marker32 : 0);
    h.u32(r.local64 ? zip::marker32 : 0);
    h.u16(static_cast<uint16_t>(r.name.size()));
    h.u16(static_cast<uint16_t>(extra.bytes.size()));
    h.append(r.name);
    h.append(extra.bytes);

    records.push_back(std::move(r));
    centralRecord& placed = records.back();
    if (piece.capacity() == 0) piece = line.buffer();
    piece.clear();
    window = 0;
    open = true;
    // Where the entry begins is known when its header goes out, after what was deflated before.
    return checked(line.putLater([&placed, header = std::move(h.bytes)](uint64_t at) {
      placed.offset = at;
      return header;
    }));
  }

  void appendCentral(zip::byteWriter& h, const centralRecord& r) {
    bool bigSizes = zip64Sizes(r);
    bool bigOffset = r.offset >= options.zip64Sizes;
    zip::byteWriter extra;
    if (bigSizes || bigOffset) {
      extra.u16(zip::zip64Field);
      extra.u16(static_cast<uint16_t>((bigSizes ? 16 : 0) + (bigOffset ? 8 : 0)));
      if (bigSizes) {
        extra.u64(r.size);
        extra.u64(r.compressed);
      }
      if (bigOffset) extra.u64(r.offset);
    }
    appendTimestamp(extra, r.time);
    uint16_t version = bigSizes || bigOffset || r.local64 ? zip::versionZip64 : zip::versionDeflate;

    h.u32(zip::centralSignature);
    h.u16(zip::versionZip64);  // made by: MS-DOS attributes (none), application note 4.5
    h.u16(version);
    h.u16(r.flags);
    h.u16(r.method);
    h.u16(r.time.dosTime);
    h.u16(r.time.dosDate);
    h.u32(r.crc);
    h.u32(bigSizes ? zip::marker32 : static_cast<uint32_t>(r.compressed));
    h.u32(bigSizes ? zip::marker32 : static_cast<uint32_t>(r.size));
    h.u16(static_cast<uint16_t>(r.name.size()));
    h.u16(static_cast<uint16_t>(extra.bytes.size()));
    h.u16(0);  // comment length
    h.u16(0);  // disk number
    h.u16(0);  // internal attributes
    h.u32(0);  // external attributes
    h.u32(bigOffset ? zip::marker32 : static_cast<uint32_t>(r.offset));
    h.append(r.name);
    h.append(extra.bytes);
  }

  status writeDirectory() {
    if (auto drained = checked(line.drain()); !drained) return drained;
    uint64_t start = line.handedOn();
    zip::byteWriter directory;
    for (const auto& r : records) appendCentral(directory, r);
    uint64_t size = directory.bytes.size();
    if (auto put = checked(line.put(std::move(directory.bytes))); !put) return put;
    uint64_t count = records.size();
    bool bigCount = count >= options.zip64Count;
    bool bigSize = size >= options.zip64Sizes;
    bool bigStart = start >= options.zip64Sizes;

    zip::byteWriter e;
    if (bigCount || bigSize || bigStart) {
      uint64_t end64 = start + size;
      e.u32(zip::end64Signature);
      e.u64(zip::end64Size - 12);  // the record's size counts neither signature nor this field
      e.u16(zip::versionZip64);
      e.u16(zip::versionZip64);
      e.u32(0);  // this disk
      e.u32(0);  // disk with the central directory
      e.u64(count);
      e.u64(count);
      e.u64(size);
      e.u64(start);
      e.u32(zip::locatorSignature);
      e.u32(0);
      e.u64(end64);
      e.u32(1);  // disks in all
    }
    uint16_t count16 = bigCount ? zip::marker16 : static_cast<uint16_t>(count);
    e.u32(zip::endSignature);
    e.u16(0);
    e.u16(0);
    e.u16(count16);
    e.u16(count16);
    e.u32(bigSize ? zip::marker32 : static_cast<uint32_t>(size));
    e.u32(bigStart ? zip::marker32 : static_cast<uint32_t>(start));
    e.u16(0);  // no comment
    if (auto put = checked(line.put(std::move(e.bytes))); !put) return put;
    return checked(line.drain());
  }
};

zipWriter::zipWriter(sink& out, zipOptions options) : st_(std::make_unique<state>(out, options)) {}
zipWriter::~zipWriter() = default;
zipWriter::zipWriter(zipWriter&&) noexcept = default;
zipWriter& zipWriter::operator=(zipWriter&&) noexcept = default;

result<sink*> zipWriter::createEntry(std::string_view name, std::optional<timePoint> modified,
                                     std::optional<uint64_t> size) {
  state& s = *st_;
  if (s.broken) return std::unexpected(*s.broken);
  if (s.finished) return fail("the ZIP archive is finished already");
  if (name.empty()) return fail("a ZIP entry needs a name");
  if (name.size() > zipLongestName) return fail(strf("ZIP entry name too long (%zu bytes)", name.size()));
  if (auto done = s.closeEntry(); !done) return std::unexpected(done.error());
  if (auto done = s.startEntry(name, modified, size); !done) return std::unexpected(done.error());
  return &s.entry;
}

status zipWriter::finish() {
  state& s = *st_;
  if (s.broken) return std::unexpected(*s.broken);
  if (s.finished) return fail("the ZIP archive is finished already");
  if (auto done = s.closeEntry(); !done) return done;
  if (auto done = s.writeDirectory(); !done) return done;
  s.finished = true;
  if (auto done = s.buffer.flush(); !done) return s.breakWith(done.error());
  return {};
}
