#include "access/ntfsrecord.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

// A record of two sectors as a whole write leaves it: the array at 48 holds the sequence
// number 0x0007 and each sector ends with it.
std::vector<std::byte> wholeRecord() {
  std::vector<std::byte> r(1024);
  auto put16 = [&](size_t at, uint16_t v) {
    r[at] = std::byte(v & 0xFF);
    r[at + 1] = std::byte(v >> 8);
  };
  r[0] = std::byte{'F'}, r[1] = std::byte{'I'}, r[2] = std::byte{'L'}, r[3] = std::byte{'E'};
  put16(4, 48);
  put16(6, 3);
  put16(48, 7);
  put16(510, 7);
  put16(1022, 7);
  return r;
}

TEST(fixupsMatch, judgesEverySectorAndTheArrayItself) {
  struct damage {
    const char* what;
    size_t at;
    uint8_t value;
    size_t keep;  // bytes of the record left
    bool intact;
  } cases[] = {
      {"whole", 0, 'F', 1024, true},
      {"the first sector torn", 510, 0x08, 1024, false},
      {"the last sector torn", 1023, 0x01, 1024, false},
      {"an array that claims more sectors than the record has", 6, 9, 1024, false},
      {"an array of no entries", 6, 0, 1024, false},
      // One entry is the sequence number alone: no sector would be judged at all.
      {"an array of one entry, which covers no sector", 6, 1, 1024, false},
      {"an array that covers only the first sector", 6, 2, 1024, false},
      {"an array beyond the record", 5, 0x7F, 1024, false},
      {"cut short", 0, 'F', 600, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = wholeRecord();
    r[c.at] = std::byte(c.value);
    r.resize(c.keep);
    EXPECT_EQ(fixupsMatch(r), c.intact);
  }
}

}  // namespace

namespace {

void put(std::vector<std::byte>& r, size_t at, uint64_t v, size_t bytes) {
  for (size_t i = 0; i < bytes; i++) r[at + i] = std::byte(v >> (8 * i) & 0xFF);
}

// A record in use of a folder, fixups applied: $STANDARD_INFORMATION (resident, 48 bytes,
// number 0) at 56, then the stream "s1" (non-resident, 123456 bytes from cluster 0,
// number 5) at 128, then the end marker at 200.
std::vector<std::byte> laidOut() {
  std::vector<std::byte> r(1024);
  put(r, 0x14, 56, 2);
  put(r, 0x16, 3, 2);
  put(r, 56, 0x10, 4);
  put(r, 60, 72, 4);
  put(r, 56 + 0x10, 48, 4);
  put(r, 56 + 0x14, 24, 2);
  put(r, 128, 0x80, 4);
  put(r, 132, 72, 4);
  put(r, 128 + 8, 1, 1);
  put(r, 128 + 9, 2, 1);
  put(r, 128 + 10, 64, 2);
  put(r, 128 + 14, 5, 2);
  put(r, 128 + 0x30, 123456, 8);
  put(r, 128 + 64, 's', 2);
  put(r, 128 + 66, '1', 2);
  put(r, 200, 0xFFFFFFFF, 4);
  return r;
}

TEST(recordLayout, listsWhatFitsAndStopsAtWhatDoesNot) {
  struct damage {
    const char* what;
    size_t at;
    uint64_t value;
    size_t bytes;
    size_t keep;
    size_t listed;
    bool whole;
  } cases[] = {
      {"whole", 0, 0, 0, 1024, 2, true},
      {"no end marker", 200, 0, 4, 1024, 2, false},
      {"the stream runs past the record", 132, 0x7FFFFF00, 4, 1024, 1, false},
      {"the stream's name runs past its attribute", 128 + 10, 70, 2, 1024, 1, false},
      {"the first value runs past its attribute", 56 + 0x10, 49, 4, 1024, 0, false},
      {"an attribute of no length", 60, 0, 4, 1024, 0, false},
      {"attributes said to start beyond the record", 0x14, 2000, 2, 1024, 0, false},
      {"cut inside the first attribute", 0, 0, 0, 100, 0, false},
      {"cut inside the header", 0, 0, 0, 21, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = laidOut();
    put(r, c.at, c.value, c.bytes);
    r.resize(c.keep);
    ntfsRecordLayout l = recordLayout(r);
    ASSERT_EQ(l.attributes.size(), c.listed);
    EXPECT_EQ(l.whole, c.whole);
  }
  ntfsRecordLayout l = recordLayout(laidOut());
  EXPECT_EQ(l.flags, 3);
  ASSERT_EQ(l.attributes.size(), 2u);
  const ntfsAttribute& si = l.attributes[0];
  EXPECT_EQ(std::tie(si.type, si.id, si.resident, si.size, si.name), std::make_tuple(0x10u, 0, true, 48, ""));
  const ntfsAttribute& s1 = l.attributes[1];
  EXPECT_EQ(std::tie(s1.type, s1.id, s1.resident, s1.size, s1.firstVcn, s1.name),
            std::make_tuple(0x80u, 5, false, 123456, 0u, "s1"));
}

TEST(applyFixups, putsBackWhatTheSectorEndsLent) {
  auto whole = wholeRecord();
  put(whole, 50, 0xCDAB, 2);  // the saved pairs of the two sectors
  put(whole, 52, 0x3412, 2);
  auto r = whole;
  ASSERT_TRUE(applyFixups(r));
  EXPECT_EQ(r[510], std::byte{0xAB});
  EXPECT_EQ(r[511], std::byte{0xCD});
  EXPECT_EQ(r[1022], std::byte{0x12});
  EXPECT_EQ(r[1023], std::byte{0x34});
  auto torn = whole;
  torn[1022] = std::byte{8};
  auto before = torn;
  EXPECT_FALSE(applyFixups(torn));
  EXPECT_EQ(torn, before);
}

}  // namespace
