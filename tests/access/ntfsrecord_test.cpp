#include "access/ntfsrecord.h"

#include <gtest/gtest.h>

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
