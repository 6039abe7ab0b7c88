#include "collectors/traces/shimcache.h"

#include <algorithm>
#include <cstdint>

#include "base/bytereader.h"
#include "base/utf16.h"
#include "collectors/traces/tracerules.h"

namespace {

// Every entry begins with it; the layouts before Windows 10 lay out their entries
// differently, or begin otherwise.
constexpr std::byte signature[] = {std::byte{'1'}, std::byte{'0'}, std::byte{'t'}, std::byte{'s'}};

}  // namespace

std::vector<started> shimcache(std::span<const std::byte> data) {
  std::vector<started> records;
  byteReader header(data);
  // 64-bit arithmetic throughout: sizes near 2^32 must not wrap an offset back into the data.
  uint64_t at = header.u32();
  const uint64_t size = data.size();
  while (!header.failed && at > 0 && at + 14 < size) {
    if (records.size() >= shimcacheMax) break;
    auto entry = data.subspan(static_cast<size_t>(at));
    if (!std::equal(std::begin(signature), std::end(signature), entry.begin())) break;
    byteReader in(entry);
    in.skip(8);
    uint64_t dataSize = in.u32();
    uint64_t pathSize = in.u16();
    if (dataSize == 0) break;
    uint64_t next = at + 12 + dataSize;
    if (next > size || at + pathSize + 22 > size) break;
    auto path = in.take(static_cast<size_t>(pathSize));
    auto time = in.take(8);
    if (in.failed) break;
    records.push_back({cacheSource, wide(path), filetime(time), "", 0});
    at = next;
  }
  return records;
}
