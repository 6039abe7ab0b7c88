// A file table copied out alone, from the fuzzer's bytes: the first record's attributes as we
// read them, then every entry of the first ones through the library. Seed it with the first
// records of a $MFT that icat copies out of a volume from tests/access/make-images.sh.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "access/mftfile.h"
#include "access/ntfsrecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto bytes = std::as_bytes(std::span(data, size));
  std::vector<std::byte> first(bytes.begin(),
                               bytes.begin() + static_cast<ptrdiff_t>(std::min<size_t>(size, 4096)));
  (void)applyFixups(first);
  for (const ntfsAttribute& a : recordLayout(first).attributes)
    if (a.name.size() > 3 * 255) __builtin_trap();  // no name is longer than 255 units
  auto table = mftFile::open(std::make_shared<memoryAccess>(bytes));
  if (!table) return 0;
  uint64_t entries = std::min<uint64_t>((*table)->entryCount(), 64);
  for (uint64_t i = 0; i < entries; ++i) (void)(*table)->entry(i);
  return 0;
}
