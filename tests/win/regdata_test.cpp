#include "win/regdata.h"

#include <gtest/gtest.h>

#include "base/filetime.h"
#include "base/utf16.h"
#include "kit/bytes.h"

TEST(DecodeValue, TextAndNumberByKind) {
  struct {
    const char* what;
    uint32_t kind;
    std::vector<std::byte> data;
    std::string text;
    uint64_t number;
  } cases[] = {
      {"string", regKind::string, le16(std::u16string_view(u"C:\\x.exe\0", 9)), "C:\\x.exe", 0},
      {"string without terminating zero", regKind::string, le16(u"whole"), "whole", 0},
      {"string with an odd last byte", regKind::string, bytes({'o', 0, 'k', 0, 0x41}), "ok", 0},
      {"references stay unexpanded", regKind::expandString, le16(u"%SystemRoot%\\x"), "%SystemRoot%\\x", 0},
      {"32-bit number", regKind::dword, bytes({0x12, 0x34, 0x56, 0x78}), "2018915346", 0x78563412},
      {"32-bit number, only 2 bytes", regKind::dword, bytes({1, 2}), "", 0},
      {"32-bit number, extra bytes ignored", regKind::dword, bytes({1, 0, 0, 0, 9, 9}), "1", 1},
      {"32-bit number, all bits", regKind::dword, bytes({0xff, 0xff, 0xff, 0xff}), "4294967295", 0xffffffff},
      {"64-bit number, all bits", regKind::qword, bytes({0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}),
       "18446744073709551615", UINT64_MAX},
      {"64-bit number, 7 bytes", regKind::qword, bytes({1, 2, 3, 4, 5, 6, 7}), "", 0},
      {"64-bit number", regKind::qword, bytes({0, 0, 0, 0, 1, 0, 0, 0}), "4294967296", 4294967296},
      {"list of strings", regKind::multiString, le16(std::u16string_view(u"a\0b\0\0", 5)), "a; b", 0},
      {"empty list", regKind::multiString, le16(std::u16string_view(u"\0\0", 2)), "", 0},
      {"bytes", regKind::binary, bytes({'a', 0, 'b', 0}), "", 0},
      {"big-endian number", 5, bytes({0, 0, 0, 1}), "", 0},
      {"none", 0, bytes({1, 2, 3, 4}), "", 0},
      {"unknown kind", 0xffff0000, le16(u"text"), "", 0},
  };
  for (const auto& c : cases) {
    regValue v = decodeValue("Name", c.kind, c.data);
    EXPECT_EQ(v.text, c.text) << c.what;
    EXPECT_EQ(v.number, c.number) << c.what;
    EXPECT_EQ(v.raw, c.data) << c.what;
    EXPECT_EQ(v.kind, c.kind) << c.what;
    EXPECT_EQ(v.name, "Name") << c.what;
  }
}

// A key as RegEnumValueW presents it: values by index, 234 and the needed size when the
// buffer is too small, 259 after the last one. It records the buffer sizes it was given.
class fakeKey {
 public:
  struct value {
    std::u16string name;
    uint32_t kind;
    std::vector<std::byte> data;
  };
  std::vector<value> values;
  std::vector<std::pair<uint32_t, size_t>> asked;  // index, buffer size
  long failAt = -1;                                // index answered with access denied

  regValueAt reader() {
    return [this](uint32_t index, std::span<std::byte> buf) {
      asked.emplace_back(index, buf.size());
      if (static_cast<long>(index) == failAt) return regAnswer{5};
      if (index >= values.size()) return regAnswer{259};
      const value& v = values[index];
      if (v.data.size() > buf.size()) return regAnswer{regMoreData, {}, v.kind, v.data.size()};
      std::copy(v.data.begin(), v.data.end(), buf.begin());
      return regAnswer{regSuccess, v.name, v.kind, v.data.size()};
    };
  }

  size_t timesAsked(uint32_t index) const {
    return std::count_if(asked.begin(), asked.end(), [&](const auto& a) { return a.first == index; });
  }
};

static std::vector<std::byte> filled(size_t n) { return std::vector<std::byte>(n, std::byte{'x'}); }

TEST(ReadValues, KeysAreLowerCasedNamesAndTheDefaultValueIsEmpty) {
  fakeKey key;
  key.values = {{u"", regKind::string, le16(u"default")},
                {u"Debugger", regKind::string, le16(u"evil.exe")},
                {u"DEBUGGER", regKind::dword, bytes({7, 0, 0, 0})}};
  auto values = readValues(key.reader());
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[""].text, "default");
  EXPECT_EQ(values["debugger"].name, "DEBUGGER") << "a later value with the same lower-cased name replaces";
  EXPECT_EQ(values["debugger"].number, 7u);
}

TEST(ReadValues, GrowsTheBufferOnceForALargeValue) {
  fakeKey key;
  key.values = {{u"big", regKind::binary, filled(100 * 1024)},
                {u"after", regKind::dword, bytes({1, 0, 0, 0})}};
  auto values = readValues(key.reader());
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values["big"].raw, key.values[0].data);
  std::vector<std::pair<uint32_t, size_t>> want = {{0, 65536}, {0, 103424}, {1, 103424}, {2, 103424}};
  EXPECT_EQ(key.asked, want) << "one retry with the needed size plus 1,024 bytes, then the same buffer";
}

TEST(ReadValues, LeavesOutValuesAboveTheBoundAndReadsTheRest) {
  regBounds bounds;
  bounds.largestValue = 200 * 1024;  // 16 MiB in the program; smaller here to keep the test quick
  struct {
    size_t size;
    bool kept;
  } cases[] = {
      {bounds.largestValue, true}, {bounds.largestValue + 1, false}, {bounds.largestValue * 5 / 4, false}};
  for (const auto& c : cases) {
    fakeKey key;
    key.values = {{u"before", regKind::dword, bytes({1, 0, 0, 0})},
                  {u"huge", regKind::binary, filled(c.size)},
                  {u"after", regKind::string, le16(u"still read")}};
    auto values = readValues(key.reader(), bounds);
    ASSERT_EQ(values.contains("huge"), c.kept) << c.size;
    if (c.kept) {
      EXPECT_EQ(values["huge"].raw.size(), c.size);
    }
    EXPECT_EQ(values["after"].text, "still read") << c.size;
    EXPECT_EQ(values["before"].number, 1u) << c.size;
    for (const auto& [index, size] : key.asked)
      EXPECT_LE(size, bounds.largestValue + bounds.growExtra) << c.size;
  }
}

TEST(ReadValues, StopsAtTheBoundOfValues) {
  fakeKey key;
  for (char16_t c = u'a'; c <= u'e'; ++c)
    key.values.push_back({std::u16string(1, c), regKind::dword, bytes({1, 0, 0, 0})});
  regBounds bounds;
  bounds.maxValues = 3;
  auto values = readValues(key.reader(), bounds);
  EXPECT_EQ(values.size(), 3u);
  EXPECT_EQ(key.timesAsked(3), 0u);
}

TEST(ReadValues, KeepsWhatWasReadBeforeAFailure) {
  fakeKey key;
  key.values = {{u"one", regKind::dword, bytes({1, 0, 0, 0})}, {u"two", regKind::dword, bytes({2, 0, 0, 0})}};
  key.failAt = 1;
  auto values = readValues(key.reader());
  ASSERT_EQ(values.size(), 1u);
  EXPECT_TRUE(values.contains("one"));
}

// A live value that grows between two questions, or a name too long for its buffer,
// must not keep the reader asking for ever.
TEST(ReadValues, GivesUpOnAValueThatNeverFits) {
  struct {
    const char* what;
    std::function<size_t(size_t)> needed;  // from the size of the buffer offered
  } cases[] = {
      {"grows past every buffer", [](size_t offered) { return offered + 5000; }},
      {"says more data with a buffer large enough", [](size_t) { return 10; }},
  };
  for (const auto& c : cases) {
    int asked = 0;
    auto valueAt = [&](uint32_t index, std::span<std::byte> buf) {
      if (index == 1) return regAnswer{259};
      ++asked;
      return regAnswer{regMoreData, {}, regKind::binary, c.needed(buf.size())};
    };
    EXPECT_TRUE(readValues(valueAt).empty()) << c.what;
    EXPECT_LE(asked, 3) << c.what;
  }
}

TEST(FromFiletime, CountsFrom1601AndGivesTheZeroTimeOutsideTheClock) {
  using namespace std::chrono;
  struct {
    uint64_t ticks;
    system_clock::time_point want;
  } cases[] = {
      {0, {}},
      {116444736000000000ULL, system_clock::time_point{}},
      {133485408000000000ULL, sys_days{2024y / 1 / 1}},
      {133485408001234567ULL, sys_days{2024y / 1 / 1} + microseconds(123456) + nanoseconds(700)},
      {116444736000000000ULL - 864000000000ULL, sys_days{1969y / 12 / 31}},
      {1, {}},
      {UINT64_MAX, {}},
      {static_cast<uint64_t>(INT64_MAX), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(fromFiletime(c.ticks), c.want) << c.ticks;
}
