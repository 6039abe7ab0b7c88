// An NTFS volume from the fuzzer's bytes: its file table's records, their attributes and
// run lists, a path walk and the data of the first entries, each read to its end. Seed it
// with a small volume from tests/access/make-images.sh, cut to its first megabytes.

#include <array>
#include <cstddef>
#include <cstdint>

#include "access/ntfs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto disk = std::make_shared<memoryAccess>(std::as_bytes(std::span(data, size)));
  auto volume = ntfsVolume::open(disk);
  if (!volume) return 0;
  (void)(*volume)->find("Windows\\System32\\config\\SYSTEM");
  std::array<std::byte, 65536> buf;
  uint64_t entries = std::min<uint64_t>((*volume)->entryCount(), 64);
  for (uint64_t i = 0; i < entries; ++i) {
    auto e = (*volume)->entry(i);
    if (!e) continue;
    auto stream = (*volume)->data(i, e->streams.empty() ? std::string() : e->streams[0]);
    if (!stream) continue;
    (void)(*stream)->firstAllocated();
    // A record may claim any size; the reader must end at it.
    for (int64_t total = 0;;) {
      readResult r = (*stream)->read(buf);
      total += static_cast<int64_t>(r.n);
      if (total > (*stream)->size()) __builtin_trap();
      if (r.err || total > (16 << 20)) break;
    }
  }
  return 0;
}
