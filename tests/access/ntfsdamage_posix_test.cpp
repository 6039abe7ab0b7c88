// A damaged volume: the test image with one record broken in memory the way a failing disk
// or a hostile hand breaks it. Every read must end, with an error value or with no more
// bytes than the record claims, never a crash or a hang.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "access/ntfs.h"
#include "kit/ntfsimages.h"
#include "kit/scratch.h"
#include "kit/testpaths.h"

namespace {

// What reading a stream of an entry to its end gave: its bytes, and whether it ended with an
// error value rather than at the stream's end. The reading stops once it passed `bound`.
struct readOut {
  std::string bytes;
  bool failed = false;
};

readOut readToAnEnd(ntfsVolume& volume, uint64_t entry, size_t bound, std::string_view stream = {}) {
  readOut out;
  auto data = volume.data(entry, stream);
  if (!data) {
    out.failed = true;
    return out;
  }
  std::vector<std::byte> buf(1 << 16);
  for (;;) {
    readResult r = (*data)->read(buf);
    out.bytes.append(reinterpret_cast<const char*>(buf.data()), r.n);
    if (r.err) {
      out.failed = !atEnd(r.err);
      break;
    }
    if (out.bytes.size() > bound) break;
  }
  EXPECT_LE(out.bytes.size(), bound);
  return out;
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
    size_t bound;    // most bytes the read may give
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
    ASSERT_TRUE(v.has_value()) << v.error().text();
    EXPECT_TRUE(readToAnEnd(**v, d.entry, d.bound).failed);
    // The rest of the volume still reads.
    EXPECT_TRUE((*v)->find("Streams.txt").has_value());
  }
}

// A record whose fixup array claims a single entry, the sequence number alone, judges none
// of its sectors: with both of them torn the entry must still be damaged and its data refused.
TEST(ntfsDamage, aFixupArrayThatCoversNoSector) {
  volumeBytes v = readImage(ntfsImages() + "/cases.img");
  uint64_t hive = std::stoull(ifind(ntfsImages() + "/cases.img", "/Windows/System32/config/SYSTEM"));
  uint64_t r = v.record(hive);
  v.at(r + 6) = 1;
  v.at(r + 7) = 0;
  v.at(r + 510) ^= 0xFF;
  v.at(r + 1022) ^= 0xFF;
  auto opened = ntfsVolume::open(std::make_shared<memoryAccess>(v.all));
  ASSERT_TRUE(opened.has_value());
  auto e = (*opened)->entry(hive);
  ASSERT_TRUE(e.has_value()) << e.error().text();
  EXPECT_TRUE(e->damaged);
  EXPECT_FALSE((*opened)->data(hive).has_value());
}

// A volume the fuzzer made: a sparse run of its $Bitmap is 2^64 - 2^36 bytes long, which as
// a signed size made the stream's size negative and its reader give more than that size.
TEST(ntfsDamage, aRunLongerThanAnyVolume) {
  std::vector<std::byte> image =
      readWhole(std::string(QUILLMOR_TESTS_FOLDER) + "/access/data/run-length-overflow.img");
  auto opened = ntfsVolume::open(std::make_shared<memoryAccess>(image));
  ASSERT_TRUE(opened.has_value());
  for (uint64_t entry = 0; entry < std::min<uint64_t>((*opened)->entryCount(), 64); entry++) {
    SCOPED_TRACE(entry);
    auto data = (*opened)->data(entry);
    if (!data) continue;  // an error value is an answer
    int64_t size = (*data)->size();
    ASSERT_GE(size, 0);
    // Every byte the size claims, or an error value; never a stream cut short in silence.
    readOut got = readToAnEnd(**opened, entry, static_cast<size_t>(size));
    EXPECT_TRUE(got.failed || got.bytes.size() == static_cast<size_t>(size)) << got.bytes.size();
  }
}

// Two entries whose attribute lists send each other's attributes to the other's record: a
// reader that follows the lists naively goes round for ever.
TEST(ntfsDamage, attributeListsThatPointAtEachOther) {
  const std::string image = ntfsImages() + "/lists.img";
  volumeBytes v = readImage(image);
  uint64_t streams = std::stoull(ifind(image, "/Streams.txt"));
  uint64_t links = std::stoull(ifind(image, "/Links/first.txt"));
  uint32_t clusterBytes = v.u16(11) * v.at(13);

  // Where an entry's attribute list lies on the volume, and how long it is.
  auto list = [&](uint64_t entry) -> std::pair<uint64_t, uint64_t> {
    uint64_t a = v.attribute(entry, 0x20);
    if (v.at(a + 8) == 0) return {a + v.u16(a + 20), v.u16(a + 16)};
    uint64_t runs = a + v.u16(a + 32);
    uint8_t header = v.at(runs);
    uint64_t lcn = 0;
    for (int i = 0; i < (header >> 4); i++) lcn |= uint64_t{v.at(runs + 1 + (header & 0x0F) + i)} << (8 * i);
    return {lcn * clusterBytes, v.u16(a + 48)};
  };
  auto sendTo = [&](uint64_t from, uint64_t to) {
    uint16_t sequence = v.u16(v.record(to) + 16);
    auto [at, length] = list(from);
    for (uint64_t e = at; e + 26 <= at + length && v.u16(e + 4) >= 26; e += v.u16(e + 4)) {
      for (int i = 0; i < 6; i++) v.at(e + 16 + i) = static_cast<uint8_t>(to >> (8 * i));
      v.at(e + 22) = static_cast<uint8_t>(sequence);
      v.at(e + 23) = static_cast<uint8_t>(sequence >> 8);
    }
  };
  sendTo(streams, links);
  sendTo(links, streams);

  auto opened = ntfsVolume::open(std::make_shared<memoryAccess>(v.all));
  ASSERT_TRUE(opened.has_value());  // the volume's own records are whole
  ntfsVolume& volume = **opened;
  for (uint64_t entry : {streams, links}) {
    SCOPED_TRACE(entry);
    // An entry or an error, in bounded time.
    auto e = volume.entry(entry);
    EXPECT_TRUE(!e || e->index == entry);
    // The data as the whole volume holds it, or an error value: never another's bytes.
    std::string whole = icat(image, std::to_string(entry));
    readOut got = readToAnEnd(volume, entry, 1 << 20);
    EXPECT_TRUE(got.failed || got.bytes == whole) << got.bytes.size() << " bytes";
    for (const char* name : {"s1", "s40"}) {
      readOut stream = readToAnEnd(volume, entry, 4096, name);
      EXPECT_TRUE(stream.failed || stream.bytes == std::string("value ") + (name + 1)) << name;
    }
  }
  // The rest of the volume still reads.
  auto root = volume.find("Links");
  EXPECT_TRUE(root.has_value());
}

}  // namespace
