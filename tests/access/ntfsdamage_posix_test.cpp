// A damaged volume: the test image with one record broken in memory the way a failing disk
// or a hostile hand breaks it. Every read must end, with an error value or with no more
// bytes than the record claims, never a crash or a hang.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "access/ntfs.h"
#include "kit/ntfsimages.h"

namespace {

// Reads the stream of the entry at path to its end; true when it ended with an error.
bool readsToAnEnd(ntfsVolume& volume, uint64_t entry, int64_t bound) {
  auto data = volume.data(entry);
  if (!data) return true;
  std::vector<std::byte> buf(1 << 16);
  int64_t total = 0;
  for (;;) {
    readResult r = (*data)->read(buf);
    total += static_cast<int64_t>(r.n);
    EXPECT_LE(total, bound);
    if (r.err) return !atEnd(r.err);
    if (total > bound) return false;
  }
}

TEST(ntfsDamage, boundedWorkAndAnErrorValue) {
  const volumeBytes clean = readImage(ntfsImages() + "/cases.img");
  std::shared_ptr<ntfsVolume> reference;
  {
    auto v = ntfsVolume::open(std::make_shared<memoryAccess>(clean.all));
    ASSERT_TRUE(v.has_value());
    reference = *v;
  }
  uint64_t hive = *reference->find("Windows\\System32\\config\\SYSTEM");
  uint64_t fragmented = *reference->find("Fragmented.bin");

  struct damage {
    const char* what;
    std::function<void(volumeBytes&)> apply;
    uint64_t entry;  // whose data is then read
    int64_t bound;   // most bytes the read may give
  } cases[] = {
      {"a record whose fixup does not match its sector",
       [&](volumeBytes& v) { v.at(v.record(hive) + 510) ^= 0xFF; }, hive, 1 << 20},
      {"a run list that points past the end of the volume",
       [&](volumeBytes& v) {
         uint64_t a = v.attribute(fragmented, 0x80);
         uint64_t runs = a + v.u16(a + 32);
         uint8_t header = v.at(runs);
         uint64_t offsetAt = runs + 1 + (header & 0x0F);
         for (int i = 0; i < (header >> 4); i++) v.at(offsetAt + i) = 0x7F;
       },
       fragmented, 256 * 1024},
      {"a file table whose own record claims a terabyte",
       [&](volumeBytes& v) {
         uint64_t a = v.attribute(0, 0x80);
         v.at(a + 48 + 5) = 0x01;  // data size
         v.at(a + 56 + 5) = 0x01;  // initialised size
       },
       0, 8 << 20},
  };
  for (auto& d : cases) {
    SCOPED_TRACE(d.what);
    volumeBytes broken = clean;
    d.apply(broken);
    auto v = ntfsVolume::open(std::make_shared<memoryAccess>(broken.all));
    if (!v) continue;  // refusing the whole volume is an answer too
    EXPECT_TRUE(readsToAnEnd(**v, d.entry, d.bound));
    // The rest of the volume still reads.
    EXPECT_TRUE((*v)->find("Streams.txt").has_value());
  }
}

}  // namespace
