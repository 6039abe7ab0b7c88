#include "package/zipformat.h"

#include <algorithm>
#include <array>

#include "base/bytereader.h"

namespace zip {

void byteWriter::u8(uint8_t v) { bytes.push_back(static_cast<std::byte>(v)); }

void byteWriter::u16(uint16_t v) {
  for (int i = 0; i < 2; ++i) bytes.push_back(static_cast<std::byte>(v >> (8 * i)));
}

void byteWriter::u32(uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::byte>(v >> (8 * i)));
}

void byteWriter::u64(uint64_t v) {
  for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::byte>(v >> (8 * i)));
}

void byteWriter::append(std::span<const std::byte> data) {
  bytes.insert(bytes.end(), data.begin(), data.end());
}

void byteWriter::append(std::string_view text) {
  for (char c : text) bytes.push_back(static_cast<std::byte>(c));
}

namespace {
std::unexpected<error> damaged(const std::string& what) { return fail("damaged ZIP archive: " + what); }
}  // namespace

status readFull(randomAccess& file, uint64_t offset, std::span<std::byte> buf) {
  size_t got = 0;
  while (got < buf.size()) {
    auto n = file.readAt(static_cast<int64_t>(offset + got), buf.subspan(got));
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return damaged("it ends early");
    got += *n;
  }
  return {};
}

result<endRecord> findEnd(randomAccess& file, afterComment rule) {
  auto size = file.size();
  if (!size) return std::unexpected(size.error());
  if (*size < static_cast<int64_t>(endSize)) return fail("not a ZIP archive (too short)");
  const uint64_t fileSize = static_cast<uint64_t>(*size);
  const size_t n = static_cast<size_t>(std::min<uint64_t>(fileSize, endSize + longestComment));
  std::vector<std::byte> tail(n);
  if (auto done = readFull(file, fileSize - n, tail); !done) return std::unexpected(done.error());
  for (size_t i = n - endSize + 1; i-- > 0;) {
    byteReader r(std::span<const std::byte>(tail).subspan(i));
    if (r.u32() != endSignature) continue;
    endRecord e;
    e.offset = fileSize - n + i;
    e.disk = r.u16();
    e.directoryDisk = r.u16();
    e.countHere = r.u16();
    e.count = r.u16();
    e.directorySize = r.u32();
    e.directoryOffset = r.u32();
    uint16_t commentLength = r.u16();
    bool fits = rule == afterComment::anything ? commentLength <= r.left() : commentLength == r.left();
    if (r.failed || !fits) continue;
    auto comment = r.take(commentLength);
    e.comment.assign(reinterpret_cast<const char*>(comment.data()), comment.size());
    return e;
  }
  return fail("not a ZIP archive (no end record)");
}

bool needsZip64(const endRecord& end) {
  return end.count == marker16 || end.directorySize == marker32 || end.directoryOffset == marker32;
}

result<zip64EndRecord> findZip64End(randomAccess& file, const endRecord& end) {
  if (end.offset < locatorSize) return damaged("no zip64 end locator");
  const uint64_t locatorAt = end.offset - locatorSize;
  std::array<std::byte, locatorSize> locator;
  if (auto done = readFull(file, locatorAt, locator); !done) return std::unexpected(done.error());
  byteReader l(locator);
  if (l.u32() != locatorSignature) return damaged("no zip64 end locator");
  l.skip(4);  // the disk that holds the record
  const uint64_t at = l.u64();
  if (at > locatorAt || locatorAt - at < end64Size) return damaged("zip64 end record out of place");
  std::array<std::byte, end64Size> record;
  if (auto done = readFull(file, at, record); !done) return std::unexpected(done.error());
  byteReader z(record);
  if (z.u32() != end64Signature) return damaged("no zip64 end record");
  z.skip(12);  // size of the record, versions
  zip64EndRecord e;
  e.offset = at;
  e.disk = z.u32();
  e.directoryDisk = z.u32();
  e.countHere = z.u64();
  e.count = z.u64();
  e.directorySize = z.u64();
  e.directoryOffset = z.u64();
  return e;
}

}  // namespace zip
