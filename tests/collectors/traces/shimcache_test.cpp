#include "collectors/traces/shimcache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "collectors/traces/tracebytes.h"
#include "kit/bytes.h"

namespace {

// One entry as Windows 10 and 11 write it: signature, an unknown field, the size of the
// rest, the path, the file time, and the entry's own data behind a size.
std::vector<std::byte> entry(std::u16string_view path, uint64_t time, size_t extra = 4) {
  std::vector<std::byte> rest;
  putLE(rest, path.size() * 2, 2);
  auto units = le16(path);
  rest.insert(rest.end(), units.begin(), units.end());
  putLE(rest, time, 8);
  putLE(rest, extra, 4);
  rest.resize(rest.size() + extra, std::byte{0x5A});
  std::vector<std::byte> out = bytes({'1', '0', 't', 's', 0x11, 0x22, 0x33, 0x44});
  putLE(out, rest.size(), 4);
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

// A header of `size` bytes whose first field is its own size, then the entries.
std::vector<std::byte> cache(uint32_t header, const std::vector<std::vector<std::byte>>& entries) {
  std::vector<std::byte> out(header, std::byte{0});
  for (size_t i = 0; i < 4; ++i) out[i] = std::byte((header >> (8 * i)) & 0xFF);
  for (const auto& e : entries) out.insert(out.end(), e.begin(), e.end());
  return out;
}

std::vector<std::string> lines(const std::vector<started>& records) {
  std::vector<std::string> out;
  for (const started& r : records) {
    EXPECT_EQ(r.Source, "compatibility cache (file time, not start time)");
    out.push_back(r.Path + " | " + r.Time);
  }
  return out;
}

const auto first = entry(u"C:\\Windows\\system32\\cmd.exe", jan2024);
const auto second = entry(u"C:\\Users\\Bob\\AppData\\Local\\Temp\\x.exe", jun2023, 0);
const std::vector<std::string> both = {"C:\\Windows\\system32\\cmd.exe | 2024-01-31T14:25:02Z",
                                       "C:\\Users\\Bob\\AppData\\Local\\Temp\\x.exe | 2023-06-01T08:00:00Z"};

}  // namespace

TEST(Shimcache, ReadsTheLayoutsOfWindows10And11) {
  EXPECT_EQ(lines(shimcache(cache(0x30, {first, second}))), both);  // Windows 10
  EXPECT_EQ(lines(shimcache(cache(0x34, {first, second}))), both);  // Windows 10 1607 and later, 11
}

TEST(Shimcache, OlderLayoutsGiveNothing) {
  // Windows XP to 7 begin with a magic number where the header size would be; Windows 8
  // has a header of 128 bytes and entries signed "00ts".
  auto xp = cache(0x190, {first});
  auto seven = cache(0x80, {first});
  auto eight = cache(0x80, {first});
  for (int i = 0; i < 4; ++i) {
    xp[i] = bytes({0xEF, 0xBE, 0xAD, 0xDE})[i];
    seven[i] = bytes({0xEE, 0x0F, 0xDC, 0xBA})[i];
  }
  eight[0x80] = std::byte{'0'};
  EXPECT_TRUE(shimcache(xp).empty());
  EXPECT_TRUE(shimcache(seven).empty());
  EXPECT_TRUE(shimcache(eight).empty());
}

TEST(Shimcache, EndsAtTheFirstEntryThatDoesNotFit) {
  auto whole = cache(0x34, {first, second});
  size_t secondAt = 0x34 + first.size();
  struct {
    const char* what;
    std::vector<std::byte> data;
    size_t records;
  } cases[] = {
      {"cut inside the second entry", {whole.begin(), whole.end() - 1}, 1},
      {"cut inside the second path", {whole.begin(), whole.begin() + secondAt + 20}, 1},
      {"cut inside the first header", {whole.begin(), whole.begin() + 0x34 + 14}, 0},
      {"only the header", {whole.begin(), whole.begin() + 0x34}, 0},
      {"nothing", {}, 0},
      {"three bytes", bytes({0x34, 0, 0}), 0},
      {"header size 0", cache(0x34, {first}), 0},
      {"header size beyond the data", cache(0x34, {first}), 0},
      {"second signature wrong", whole, 1},
      {"second data size 0", whole, 1},
      {"second data size near 2^32", whole, 1},
      {"second path size beyond the data", whole, 1},
  };
  cases[6].data[0] = std::byte{0};
  cases[7].data[0] = std::byte{0xFF};
  cases[8].data[secondAt + 3] = std::byte{'S'};
  for (int i = 0; i < 4; ++i) cases[9].data[secondAt + 8 + i] = std::byte{0};
  for (int i = 0; i < 4; ++i) cases[10].data[secondAt + 8 + i] = std::byte{0xFF};
  cases[11].data[secondAt + 12] = std::byte{0xFF};
  cases[11].data[secondAt + 13] = std::byte{0xFF};
  for (const auto& c : cases) {
    auto records = shimcache(c.data);
    ASSERT_EQ(records.size(), c.records) << c.what;
    if (!records.empty()) {
      EXPECT_EQ(lines(records)[0], both[0]) << c.what;
    }
  }
}

TEST(Shimcache, PathsStopAtTheirFirstZeroAndZeroTimesAreLeftEmpty) {
  auto records =
      shimcache(cache(0x34, {entry(std::u16string(u"C:\\a.exe\0junk", 13), 0), entry(u"", jan2024)}));
  EXPECT_EQ(lines(records), (std::vector<std::string>{"C:\\a.exe | ", " | 2024-01-31T14:25:02Z"}));
}

TEST(Shimcache, StopsAtItsBound) {
  std::vector<std::vector<std::byte>> entries(shimcacheMax + 1, entry(u"C:\\a.exe", jan2024, 0));
  entries.back() = entry(u"C:\\last.exe", jan2024, 0);
  auto records = shimcache(cache(0x34, entries));
  ASSERT_EQ(records.size(), 5000u);
  EXPECT_EQ(records.back().Path, "C:\\a.exe");
}
