#include "package/zipreader.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <numeric>

#include "base/bytereader.h"
#include "base/text.h"
#include "package/deflate.h"
#include "package/zipformat.h"

namespace {

using timePoint = std::chrono::system_clock::time_point;

std::unexpected<error> damaged(const std::string& what) { return fail("damaged ZIP archive: " + what); }

using zip::readFull;

std::optional<timePoint> fromDOS(uint16_t time, uint16_t date) {
  if (date == 0) return std::nullopt;
  std::tm parts{};
  parts.tm_year = (date >> 9) + 80;
  parts.tm_mon = (date >> 5 & 15) - 1;
  parts.tm_mday = date & 31;
  parts.tm_hour = time >> 11;
  parts.tm_min = time >> 5 & 63;
  parts.tm_sec = (time & 31) * 2;
  parts.tm_isdst = -1;
  if (parts.tm_mon < 0 || parts.tm_mon > 11 || parts.tm_mday < 1 || parts.tm_hour > 23 || parts.tm_min > 59 ||
      parts.tm_sec > 59)
    return std::nullopt;
  std::time_t t = std::mktime(&parts);
  if (t == -1) return std::nullopt;
  return std::chrono::system_clock::from_time_t(t);
}

struct directoryPlace {
  uint64_t count = 0;
  uint64_t size = 0;
  uint64_t offset = 0;
  uint64_t end = 0;  // where the records after the directory begin
};

result<directoryPlace> findDirectory(randomAccess& file) {
  auto end = zip::findEnd(file, zip::afterComment::anything);
  if (!end) return std::unexpected(end.error());
  if (end->disk != 0 || end->directoryDisk != 0 || end->countHere != end->count)
    return fail("ZIP archives on several disks are not supported");
  directoryPlace d{end->count, end->directorySize, end->directoryOffset, end->offset};
  if (zip::needsZip64(*end)) {
    auto end64 = zip::findZip64End(file, *end);
    if (!end64) return std::unexpected(end64.error());
    if (end64->disk != 0 || end64->directoryDisk != 0 || end64->countHere != end64->count)
      return fail("ZIP archives on several disks are not supported");
    d = {end64->count, end64->directorySize, end64->directoryOffset, end64->offset};
  }
  if (d.offset > d.end || d.size > d.end - d.offset) return damaged("central directory out of place");
  // Each record takes at least its fixed part, which bounds a count that claims too much.
  if (d.count > d.size / zip::centralSize)
    return damaged("more entries counted than the central directory holds");
  return d;
}

// Reads the zip64 and extended timestamp fields of one central directory record.
status readExtra(std::span<const std::byte> extra, zipEntry& e, bool bigSize, bool bigCompressed,
                 bool bigOffset) {
  bool found64 = false;
  byteReader r(extra);
  while (r.left() >= 4) {
    uint16_t id = r.u16();
    uint16_t length = r.u16();
    byteReader field(r.take(length));
    if (r.failed) break;  // a last field that does not fit is padding, as some writers leave it
    if (id == zip::zip64Field && !found64) {
      found64 = true;
      if (bigSize) e.size = field.u64();
      if (bigCompressed) e.compressedSize = field.u64();
      if (bigOffset) e.offset = field.u64();
      if (field.failed) return damaged("zip64 field too short for " + quoted(e.name));
    } else if (id == zip::timestampField) {
      uint8_t flags = field.u8();
      uint32_t modified = field.u32();
      if (!field.failed && (flags & 1)) e.modified = std::chrono::system_clock::from_time_t(modified);
    }
  }
  if ((bigSize || bigCompressed || bigOffset) && !found64)
    return damaged("zip64 field missing for " + quoted(e.name));
  return {};
}

result<std::vector<zipEntry>> readDirectory(std::span<const std::byte> directory, uint64_t count) {
  std::vector<zipEntry> entries;
  entries.reserve(count);
  byteReader r(directory);
  for (uint64_t i = 0; i < count; ++i) {
    if (r.u32() != zip::centralSignature)
      return damaged(strf("central directory record %llu", (unsigned long long)i));
    zipEntry e;
    r.skip(4);  // versions
    e.flags = r.u16();
    e.method = r.u16();
    uint16_t dosTime = r.u16(), dosDate = r.u16();
    e.crc = r.u32();
    e.compressedSize = r.u32();
    e.size = r.u32();
    uint16_t nameLength = r.u16(), extraLength = r.u16(), commentLength = r.u16();
    r.skip(8);  // disk, internal and external attributes
    e.offset = r.u32();
    auto name = r.take(nameLength);
    auto extra = r.take(extraLength);
    r.skip(commentLength);
    if (r.failed)
      return damaged(strf("central directory record %llu runs past its end", (unsigned long long)i));
    e.name.assign(reinterpret_cast<const char*>(name.data()), name.size());
    e.modified = fromDOS(dosTime, dosDate);
    auto done = readExtra(extra, e, e.size == zip::marker32, e.compressedSize == zip::marker32,
                          e.offset == zip::marker32);
    if (!done) return std::unexpected(done.error());
    entries.push_back(std::move(e));
  }
  return entries;
}

// The room of each entry ends where the next one begins, and the last one's where the
// directory begins; an entry whose header and data cannot fit overlaps another.
result<std::vector<uint64_t>> entryEnds(const std::vector<zipEntry>& entries, uint64_t directoryOffset) {
  std::vector<size_t> order(entries.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return entries[a].offset < entries[b].offset; });
  std::vector<uint64_t> ends(entries.size());
  for (size_t k = 0; k < order.size(); ++k) {
    const zipEntry& e = entries[order[k]];
    uint64_t end = k + 1 < order.size() ? entries[order[k + 1]].offset : directoryOffset;
    if (e.offset > end || end - e.offset < zip::localSize ||
        end - e.offset - zip::localSize < e.compressedSize)
      return damaged(quoted(e.name) + " overlaps the next entry or the central directory");
    ends[order[k]] = end;
  }
  return ends;
}

class entrySource : public source {
 public:
  entrySource(randomAccess& file, uint64_t dataAt, const zipEntry& e)
      : file_(file), next_(dataAt), left_(e.compressedSize), entry_(e) {
    if (e.method == zip::methodDeflate) inflating_.emplace();
  }

  readResult read(std::span<std::byte> buf) override {
    if (over_) return {0, over_};
    if (buf.empty()) return {};
    readResult r = entry_.method == zip::methodStored ? readStored(buf) : readDeflated(buf);
    if (r.err) over_ = r.err;
    return r;
  }

 private:
  readResult stop(size_t n, std::unexpected<error> e) { return {n, e.error()}; }

  readResult account(std::span<std::byte> produced, bool ended) {
    produced_ += produced.size();
    if (produced_ > entry_.size)
      return stop(produced.size(), damaged(quoted(entry_.name) + " holds more data than its size"));
    crc_ = crc32(crc_, produced);
    if (!ended) return {produced.size(), {}};
    if (produced_ != entry_.size)
      return stop(produced.size(), damaged(quoted(entry_.name) + " is shorter than its size"));
    if (crc_ != entry_.crc)
      return stop(produced.size(), damaged(quoted(entry_.name) + " fails its CRC-32 check"));
    return {produced.size(), endOfData()};
  }

  readResult readStored(std::span<std::byte> buf) {
    if (left_ == 0) return account({}, true);
    auto want = buf.first(static_cast<size_t>(std::min<uint64_t>(buf.size(), left_)));
    if (auto done = readFull(file_, next_, want); !done) return {0, done.error()};
    next_ += want.size();
    left_ -= want.size();
    return account(want, left_ == 0);
  }

  readResult readDeflated(std::span<std::byte> buf) {
    for (int idle = 0;;) {
      if (inAt_ == inEnd_ && left_ > 0) {
        auto want = std::span(in_).first(static_cast<size_t>(std::min<uint64_t>(in_.size(), left_)));
        if (auto done = readFull(file_, next_, want); !done) return {0, done.error()};
        next_ += want.size();
        left_ -= want.size();
        inAt_ = 0;
        inEnd_ = want.size();
      }
      auto step = inflating_->inflate(std::span(in_).subspan(inAt_, inEnd_ - inAt_), buf);
      if (!step) return stop(0, damaged(quoted(entry_.name) + ": compressed data is broken"));
      inAt_ += step->used;
      auto produced = buf.first(step->produced);
      if (step->ended) return account(produced, true);
      if (!produced.empty()) return account(produced, false);
      if (inAt_ == inEnd_ && left_ == 0)
        return stop(0, damaged(quoted(entry_.name) + ": compressed data ends early"));
      // Input that is neither taken nor gives anything would be offered forever.
      idle = step->used == 0 ? idle + 1 : 0;
      if (idle > 1) return stop(0, damaged(quoted(entry_.name) + ": compressed data is broken"));
    }
  }

  randomAccess& file_;
  uint64_t next_;  // where the next compressed bytes are read
  uint64_t left_;  // compressed bytes not read yet
  zipEntry entry_;
  uint64_t produced_ = 0;
  uint32_t crc_ = 0;
  std::optional<error> over_;
  std::optional<inflater> inflating_;
  // Compressed bytes read and not yet inflated: in_[inAt_, inEnd_).
  std::array<std::byte, 64 * 1024> in_;
  size_t inAt_ = 0;
  size_t inEnd_ = 0;
};

}  // namespace

result<zipReader> zipReader::open(randomAccess& file, zipReaderLimits limits) {
  auto place = findDirectory(file);
  if (!place) return std::unexpected(place.error());
  if (place->size > limits.directoryBytes)
    return fail(strf("ZIP central directory too large (%llu bytes)", (unsigned long long)place->size));
  if (place->count > limits.records)
    return fail(strf("ZIP archive with too many entries (%llu)", (unsigned long long)place->count));
  std::vector<std::byte> directory(static_cast<size_t>(place->size));
  if (auto done = readFull(file, place->offset, directory); !done) return std::unexpected(done.error());
  auto entries = readDirectory(directory, place->count);
  if (!entries) return std::unexpected(entries.error());
  auto ends = entryEnds(*entries, place->offset);
  if (!ends) return std::unexpected(ends.error());
  return zipReader(file, std::move(*entries), std::move(*ends));
}

result<std::unique_ptr<source>> zipReader::openEntry(size_t index) const {
  if (index >= entries_.size()) return fail("no such ZIP entry");
  const zipEntry& e = entries_[index];
  if (e.flags & zip::flagEncrypted) return fail(quoted(e.name) + " is encrypted");
  if (e.method != zip::methodStored && e.method != zip::methodDeflate)
    return fail(
        strf("%s uses compression method %u, which is not supported", quoted(e.name).c_str(), e.method));
  if (e.method == zip::methodStored && e.compressedSize != e.size)
    return damaged(quoted(e.name) + " is stored with two different sizes");

  std::array<std::byte, zip::localSize> header;
  if (auto done = readFull(*file_, e.offset, header); !done) return std::unexpected(done.error());
  byteReader h(header);
  if (h.u32() != zip::localSignature) return damaged("no local header for " + quoted(e.name));
  h.skip(22);
  uint64_t dataAt = e.offset + zip::localSize + h.u16();
  dataAt += h.u16();
  uint64_t end = ends_[index];
  if (dataAt > end || end - dataAt < e.compressedSize)
    return damaged(quoted(e.name) + " overlaps the next entry or the central directory");

  return std::make_unique<entrySource>(*file_, dataAt, e);
}
