#include "win/regdata.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/filetime.h"
#include "base/text.h"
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
  EXPECT_EQ(values.cut, regValueMap::bound::values);
  EXPECT_EQ(values.leftOut(), "only the first 3 values read: more values than are read from one key");
}

TEST(ReadValues, StopsAtTheTotalOfDataKeptFromOneKey) {
  regBounds bounds;
  bounds.largestValue = 200 * 1024;
  const size_t big = 100 * 1024;
  // The data of three big values and their names of two letters, each counted twice.
  bounds.totalData = 3 * big + 3 * 4;
  struct {
    const char* what;
    std::vector<size_t> sizes;
    std::vector<std::string> kept;
    regValueMap::bound cut;
    uint32_t cutAt;
    uint32_t skipped;
  } cases[] = {
      {"exactly the total", {big, big, big}, {"v0", "v1", "v2"}, regValueMap::bound::none, 0, 0},
      {"one byte past it", {big, big, big, 1, 1}, {"v0", "v1", "v2"}, regValueMap::bound::data, 3, 0},
      {"a large value past it, small ones after",
       {big, 150 * 1024, big, 4, 4},
       {"v0", "v1"},
       regValueMap::bound::data,
       2,
       0},
      {"a value over the value bound does not count",
       {big, 250 * 1024, big, big},
       {"v0", "v2", "v3"},
       regValueMap::bound::none,
       0,
       1},
      {"small values under the total", {10, 10, 10}, {"v0", "v1", "v2"}, regValueMap::bound::none, 0, 0},
  };
  for (const auto& c : cases) {
    fakeKey key;
    for (size_t i = 0; i < c.sizes.size(); ++i)
      key.values.push_back({u16(strf("V%zu", i)), regKind::binary, filled(c.sizes[i])});
    auto values = readValues(key.reader(), bounds);
    std::vector<std::string> names;
    size_t total = 0;
    for (const auto& [name, v] : values) {
      names.push_back(name);
      total += v.raw.size();
    }
    EXPECT_EQ(names, c.kept) << c.what;
    EXPECT_LE(total, bounds.totalData) << c.what;
    EXPECT_EQ(values.cut, c.cut) << c.what;
    EXPECT_EQ(values.cutAt, c.cutAt) << c.what;
    EXPECT_EQ(values.skipped, c.skipped) << c.what;
    if (c.cut == regValueMap::bound::data) {
      EXPECT_EQ(key.timesAsked(c.cutAt + 1), 0u) << c.what << ": nothing after the cut is asked for";
      EXPECT_EQ(values.leftOut(),
                strf("only the first %u values read: more data than is kept from one key", c.cutAt))
          << c.what;
    }
    for (const auto& [index, size] : key.asked)
      EXPECT_LE(size, bounds.largestValue + bounds.growExtra) << c.what;
  }
}

// With the program's own bounds: a key of 20,000 values of 16 MiB each would hold
// 312 GiB; what is read from it stays at 64 MiB of data and a handful of questions.
TEST(ReadValues, AKeyOfManyLargestValuesStaysWithinTheTotal) {
  regBounds bounds;
  const size_t each = bounds.largestValue - 1024;  // four of them and their names fit in 64 MiB
  std::vector<size_t> buffers;
  auto valueAt = [&](uint32_t index, std::span<std::byte> buf) {
    buffers.push_back(buf.size());
    if (buf.size() < each) return regAnswer{regMoreData, {}, regKind::binary, each};
    buf[0] = std::byte(index);
    return regAnswer{regSuccess, u16(strf("v%u", index)), regKind::binary, each};
  };
  auto values = readValues(valueAt, bounds);
  size_t total = 0;
  for (const auto& [name, v] : values) total += v.raw.size();
  EXPECT_EQ(total, 4 * each);
  EXPECT_EQ(values.size(), 4u);
  EXPECT_EQ(values.cut, regValueMap::bound::data);
  EXPECT_EQ(values.cutAt, 4u);
  EXPECT_LE(buffers.size(), values.size() + 2);
  EXPECT_EQ(values["v3"].raw[0], std::byte(3));
}

// Names are kept too, as stored and lower-cased: 20,000 values without data but with
// names of 16,383 units would take 2 GB.
TEST(ReadValues, NamesCountTowardsTheTotal) {
  regBounds bounds;
  size_t asked = 0;
  auto valueAt = [&](uint32_t index, std::span<std::byte>) {
    ++asked;
    std::u16string name(16'383, u'\u65e5');  // three bytes each in UTF-8
    for (uint32_t i = 0, n = index; i < 3; ++i, n /= 26) name[i] = static_cast<char16_t>(u'A' + n % 26);
    return regAnswer{regSuccess, name, 0, 0};
  };
  auto values = readValues(valueAt, bounds);
  size_t kept = 0;
  for (const auto& [lowered, v] : values) kept += lowered.size() + v.name.size();
  EXPECT_LE(kept, bounds.totalData);
  EXPECT_GT(kept, bounds.totalData - 2 * 3 * 16'383);
  EXPECT_EQ(values.cut, regValueMap::bound::data);
  EXPECT_EQ(asked, values.size() + 1);
}

TEST(ReadValues, SaysWhatWasLeftOut) {
  regValueMap nothing;
  EXPECT_EQ(nothing.leftOut(), "");
  regValueMap both;
  both.skipped = 2;
  both.cut = regValueMap::bound::data;
  both.cutAt = 7;
  EXPECT_EQ(both.leftOut(),
            "2 values too large to read left out; only the first 7 values read: more data than is kept from "
            "one key");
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

// Subkeys as RegEnumKeyExW presents them, 259 after the last one.
static regKeyAt subkeys(const std::vector<std::u16string>& names, std::vector<uint32_t>* asked = nullptr) {
  return [names, asked](uint32_t index) {
    if (asked) asked->push_back(index);
    if (index >= names.size()) return regKeyAnswer{259};
    return regKeyAnswer{regSuccess, names[index], 133485408000000000ULL + index};
  };
}

// A name with a NUL unit or a lone surrogate has no UTF-8 text that leads back to it: the
// key is kept with its exact units, and names that look alike as text are all kept.
TEST(ReadKeys, KeepsTheExactUnitsOfNamesThatTextCannotCarry) {
  using namespace std::string_literals;
  std::vector<std::u16string> names = {u"Run"s,        u"a\0b"s, u"ab"s,           u"lone\xD800"s,
                                       u"lone\xDBFF"s, u"\0"s,   u"\xD83D\xDE00"s, u"lone\uFFFD"s};
  auto keys = readKeys(subkeys(names));
  ASSERT_EQ(keys.size(), names.size());
  struct {
    std::u16string units;
    std::string name;
  } want[] = {
      {u"Run"s, "Run"},
      {u"a\0b"s,
       "a\xEF\xBF\xBD"
       "b"},
      {u"ab"s, "ab"},
      {u"lone\xD800"s, "lone\xEF\xBF\xBD"},
      {u"lone\xDBFF"s, "lone\xEF\xBF\xBD"},
      {u"\0"s, "\xEF\xBF\xBD"},
      {u"\xD83D\xDE00"s, "\xF0\x9F\x98\x80"},
      {u"lone\uFFFD"s, "lone\xEF\xBF\xBD"},
  };
  for (const auto& w : want) {
    auto found =
        std::find_if(keys.begin(), keys.end(), [&](const regSubkey& k) { return k.units == w.units; });
    ASSERT_NE(found, keys.end()) << w.name;
    EXPECT_EQ(found->name, w.name);
    EXPECT_EQ(found->name.find('\0'), std::string::npos);
    EXPECT_EQ((regPath("Software\\x") / *found).units(), u"Software\\x\\" + w.units) << "opened by its units";
  }
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end(), [](auto& a, auto& b) { return a.name < b.name; }));
  // Ties keep the order listed, so that a run reads lookalikes in the system's order.
  std::vector<std::u16string> lookalikes;
  for (const auto& k : keys)
    if (k.name == "lone\xEF\xBF\xBD") lookalikes.push_back(k.units);
  EXPECT_EQ(lookalikes, (std::vector<std::u16string>{u"lone\xD800"s, u"lone\xDBFF"s, u"lone\uFFFD"s}));
}

TEST(ReadKeys, TimesBoundAndEnd) {
  regBounds bounds;
  bounds.maxKeys = 2;
  std::vector<uint32_t> asked;
  auto keys = readKeys(subkeys({u"b", u"a", u"c"}, &asked), bounds);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].name, "a");
  EXPECT_EQ(keys[0].written, fromFiletime(133485408000000001ULL));
  EXPECT_EQ(keys[1].name, "b");
  EXPECT_EQ(asked, (std::vector<uint32_t>{0, 1}));
  EXPECT_TRUE(readKeys(subkeys({})).empty());
  auto failing = [](uint32_t index) {
    return index == 0 ? regKeyAnswer{regSuccess, u"one", 0} : regKeyAnswer{5};
  };
  EXPECT_EQ(readKeys(failing).size(), 1u);
}

TEST(RegPath, TextGoesThroughU16AndSubkeysKeepTheirUnits) {
  using namespace std::string_literals;
  regSubkey hidden{
      "a\xEF\xBF\xBD"
      "b",
      u"a\0b"s,
      {}};
  struct {
    regPath path;
    std::u16string units;
    std::string text;
  } cases[] = {
      {regPath("SOFTWARE\\Run"), u"SOFTWARE\\Run", "SOFTWARE\\Run"},
      {regPath("a\0b"s), u"ab", "ab"},
      {regPath(""), u"", ""},
      {regPath("") / hidden, u"a\0b"s,
       "a\xEF\xBF\xBD"
       "b"},
      {regPath("SOFTWARE") / hidden / "Sub", u"SOFTWARE\\a\0b\\Sub"s,
       "SOFTWARE\\a\xEF\xBF\xBD"
       "b\\Sub"},
      {regPath("SOFTWARE") / "J\xC3\xB6rg", u"SOFTWARE\\J\u00f6rg", "SOFTWARE\\J\xC3\xB6rg"},
      {regPath::ofUnits(u"x\xDC00"s), u"x\xDC00"s, "x\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.path.units(), c.units) << c.text;
    EXPECT_EQ(c.path.text(), c.text);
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
