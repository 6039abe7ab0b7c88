#include "access/recyclebin.h"

#include <algorithm>

#include "base/bytereader.h"
#include "base/text.h"
#include "base/utf16.h"

namespace {

// Both layouts begin with the version, the size and the deletion time, 8 bytes each. Version 1
// (Vista to 8.1) then holds the path in a fixed field of 260 UTF-16 units, zero-filled after
// its end; version 2 (Windows 10 on) holds the path's length in units, its closing zero
// counted, and then the path.
constexpr size_t fixedBytes = 24;
constexpr size_t oldPathBytes = 520;
constexpr size_t lengthBytes = 4;
// What Windows allows a path, in UTF-16 units with the closing zero.
constexpr uint32_t pathUnitsMax = 32768;

// The path field as far as the record holds it; bytes after its declared end are not the path's.
recycleRecord withPath(recycleRecord r, std::span<const std::byte> rest, size_t unitsMeant) {
  std::span<const std::byte> path = rest.first(std::min(rest.size(), unitsMeant * 2));
  r.path = wide(path);
  // A path that reaches its closing zero within the bytes is whole, whatever follows.
  bool closed = false;
  for (size_t i = 0; i + 1 < path.size(); i += 2)
    if (path[i] == std::byte{0} && path[i + 1] == std::byte{0}) {
      closed = true;
      break;
    }
  if (!closed && path.size() < unitsMeant * 2)
    r.notes.push_back(
        strf("the record ends within the path: %zu of its %zu bytes are there", path.size(), unitsMeant * 2));
  return r;
}

}  // namespace

result<recycleRecord> readRecycleRecord(std::span<const std::byte> bytes) {
  if (bytes.size() > recycleRecordMax)
    return fail(strf("a $I record of %zu bytes, more than one holds (%zu)", bytes.size(), recycleRecordMax));
  byteReader in(bytes);
  recycleRecord r;
  r.version = in.u64();
  r.size = in.u64();
  r.deleted = in.u64();
  if (in.failed)
    return fail(strf("a $I record of %zu bytes, too short for its version, size and time (%zu)", bytes.size(),
                     fixedBytes));
  if (r.version == 1) return withPath(std::move(r), bytes.subspan(fixedBytes), oldPathBytes / 2);
  if (r.version != 2)
    return fail(strf("a $I record of version %llu, which no Windows writes (1 or 2)",
                     static_cast<unsigned long long>(r.version)));
  uint32_t units = in.u32();
  if (in.failed) {
    r.notes.push_back("the record ends before its path's length");
    return r;
  }
  if (units == 0 || units > pathUnitsMax)
    return fail(strf("a $I record whose path length says %u characters, which no path has", units));
  return withPath(std::move(r), bytes.subspan(fixedBytes + lengthBytes), units);
}
