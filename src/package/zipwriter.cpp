#include "package/zipwriter.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <string>
#include <vector>

#include "base/stamp.h"
#include "base/text.h"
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
  state(sink& out, zipOptions opts) : buffer(out), options(opts) {}
  ~state() {
    if (deflating) deflateEnd(&stream);
  }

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
  uint64_t written = 0;
  std::vector<centralRecord> records;
  bool open = false;  // the last record is an entry still taking data
  bool finished = false;
  z_stream stream{};
  bool deflating = false;
  std::array<std::byte, 16 * 1024> out;

  status breakWith(error e) {
    if (!broken) broken = e;
    return std::unexpected(std::move(e));
  }

  status emit(std::span<const std::byte> data) {
    if (broken) return std::unexpected(*broken);
    if (auto done = buffer.write(data); !done) return breakWith(done.error());
    written += data.size();
    return {};
  }

  bool zip64Sizes(const centralRecord& r) const {
    return r.size >= options.zip64Sizes || r.compressed >= options.zip64Sizes;
  }

  status startDeflate() {
    if (deflating)
      return deflateReset(&stream) == Z_OK ? status{} : breakWith(error{{}, {}, 0, "deflate reset failed"});
    // Raw deflate: ZIP keeps its own CRC-32, zlib's header and trailer would be noise.
    if (deflateInit2(&stream, options.level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      return breakWith(error{{}, {}, 0, "cannot start deflate"});
    deflating = true;
    return {};
  }

  // Runs deflate over what is in stream.next_in and emits its output.
  status pump(int flush) {
    for (;;) {
      stream.next_out = reinterpret_cast<Bytef*>(out.data());
      stream.avail_out = static_cast<uInt>(out.size());
      int rc = deflate(&stream, flush);
      if (rc == Z_STREAM_ERROR) return breakWith(error{{}, {}, 0, "deflate failed"});
      size_t produced = out.size() - stream.avail_out;
      records.back().compressed += produced;
      if (auto done = emit(std::span(out.data(), produced)); !done) return done;
      if (flush == Z_FINISH ? rc == Z_STREAM_END : stream.avail_out != 0) return {};
    }
  }

  status writeData(std::span<const std::byte> data) {
    if (broken) return std::unexpected(*broken);
    if (!open) return std::unexpected(error{{}, {}, 0, "no ZIP entry is open"});
    centralRecord& r = records.back();
    // zlib counts in uInt; a piece of 1 GiB keeps every count well inside it.
    constexpr size_t piece = size_t{1} << 30;
    while (!data.empty()) {
      auto part = data.first(std::min(data.size(), piece));
      data = data.subspan(part.size());
      r.crc = static_cast<uint32_t>(
          crc32_z(r.crc, reinterpret_cast<const Bytef*>(part.data()), static_cast<z_size_t>(part.size())));
      r.size += part.size();
      if (r.method == zip::methodStored) {
        r.compressed += part.size();
        if (auto done = emit(part); !done) return done;
        continue;
      }
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(part.data()));
      stream.avail_in = static_cast<uInt>(part.size());
      if (auto done = pump(Z_NO_FLUSH); !done) return done;
    }
    return {};
  }

  status closeEntry() {
    if (!open) return {};
    open = false;
    centralRecord& r = records.back();
    if (r.method == zip::methodDeflate) {
      stream.next_in = nullptr;
      stream.avail_in = 0;
      if (auto done = pump(Z_FINISH); !done) return done;
    }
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
    return emit(d.bytes);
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
    r.offset = written;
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

    if (r.method == zip::methodDeflate)
      if (auto done = startDeflate(); !done) return done;
    records.push_back(std::move(r));
    open = true;
    return emit(h.bytes);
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
    uint64_t start = written;
    for (const auto& r : records) {
      zip::byteWriter h;
      appendCentral(h, r);
      if (auto done = emit(h.bytes); !done) return done;
    }
    uint64_t size = written - start;
    uint64_t count = records.size();
    bool bigCount = count >= options.zip64Count;
    bool bigSize = size >= options.zip64Sizes;
    bool bigStart = start >= options.zip64Sizes;

    zip::byteWriter e;
    if (bigCount || bigSize || bigStart) {
      uint64_t end64 = written;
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
    return emit(e.bytes);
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
