#include <gtest/gtest.h>

#include "base/text.h"
#include "kit/bytes.h"
#include "kit/plant.h"
#include "win/registry.h"

using namespace std::chrono;

class Registry : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(key.ok()) << "cannot plant under HKCU\\" << key.path(); }
  std::map<std::string, regValue> valuesOf(const std::string& sub = {}, const regBounds& bounds = {}) {
    return regValues(HKEY_CURRENT_USER, key.path(sub), 0, bounds);
  }
  plantedKey key;
};

TEST_F(Registry, ReadsEveryKindAsDecoded) {
  struct {
    std::string name;
    uint32_t kind;
    std::vector<std::byte> data;
  } planted[] = {
      {"", REG_SZ, le16(std::u16string_view(u"default\0", 8))},
      {"Debugger", REG_SZ, le16(std::u16string_view(u"C:\\evil.exe\0", 12))},
      {"Unterminated", REG_SZ, le16(u"whole")},
      {"Expand", REG_EXPAND_SZ, le16(std::u16string_view(u"%SystemRoot%\\x\0", 15))},
      {"Short", REG_DWORD, bytes({1, 2})},
      {"Dword", REG_DWORD, bytes({0x12, 0x34, 0x56, 0x78})},
      {"Qword", REG_QWORD, bytes({0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff})},
      {"Multi", REG_MULTI_SZ, le16(std::u16string_view(u"a\0b\0\0", 5))},
      {"Binary", REG_BINARY, bytes({0, 1, 2, 0xff})},
      {"None", REG_NONE, {}},
      {"Big endian", REG_DWORD_BIG_ENDIAN, bytes({0, 0, 0, 1})},
      {"J\u00f6rg \u65e5\u672c", REG_SZ, le16(std::u16string_view(u"\u00e9\0", 2))},
  };
  for (const auto& p : planted) ASSERT_TRUE(key.value("", p.name, p.kind, p.data)) << p.name;
  auto values = valuesOf();
  EXPECT_EQ(values.size(), std::size(planted));
  for (const auto& p : planted) {
    auto found = values.find(lower(p.name));
    ASSERT_NE(found, values.end()) << p.name;
    EXPECT_EQ(found->second, decodeValue(p.name, p.kind, p.data)) << p.name;
  }
  EXPECT_EQ(values[""].text, "default");
  EXPECT_EQ(values["debugger"].text, "C:\\evil.exe");
  EXPECT_EQ(values["qword"].number, UINT64_MAX);
  EXPECT_EQ(values["multi"].text, "a; b");
  EXPECT_EQ(values["short"].text, "");
}

// The system answers 234 with the needed size for a value larger than the 64 KiB buffer.
TEST_F(Registry, ReadsALargeValueCompletely) {
  std::vector<std::byte> large(100 * 1024);
  for (size_t i = 0; i < large.size(); ++i) large[i] = std::byte(i * 7);
  ASSERT_TRUE(key.value("", "large", REG_BINARY, large));
  ASSERT_TRUE(key.text("", "after", "still read"));
  auto values = valuesOf();
  EXPECT_EQ(values["large"].raw, large);
  EXPECT_EQ(values["after"].text, "still read");
}

TEST_F(Registry, LeavesOutAValueAbove16MiBAndReadsTheRest) {
  ASSERT_TRUE(key.number("", "before", 1));
  ASSERT_TRUE(key.value("", "huge", REG_BINARY, std::vector<std::byte>(20 * 1024 * 1024)));
  ASSERT_TRUE(key.text("", "after", "still read"));
  auto values = valuesOf();
  EXPECT_FALSE(values.contains("huge"));
  EXPECT_EQ(values["after"].text, "still read");
  EXPECT_EQ(values["before"].number, 1u);
}

TEST_F(Registry, BoundsTheNumberOfValuesAndSubkeys) {
  for (const char* name : {"a", "b", "c", "d", "e"}) {
    ASSERT_TRUE(key.number("", name, 1));
    ASSERT_TRUE(key.key(name));
  }
  regBounds bounds;
  bounds.maxValues = 3;
  bounds.maxKeys = 2;
  EXPECT_EQ(valuesOf("", bounds).size(), 3u);
  EXPECT_EQ(regKeys(HKEY_CURRENT_USER, key.path(), 0, bounds).size(), 2u);
  EXPECT_EQ(regKeys(HKEY_CURRENT_USER, key.path(), 0).size(), 5u);
}

TEST_F(Registry, SubkeysWithTheirLetterCaseAndTimes) {
  auto before = system_clock::now() - minutes(10);
  ASSERT_TRUE(key.key("SubKey One"));
  ASSERT_TRUE(key.key("lower"));
  ASSERT_TRUE(key.key("lower\\deeper"));
  auto keys = regKeys(HKEY_CURRENT_USER, key.path(), 0);
  ASSERT_EQ(keys.size(), 2u);
  for (const auto& [name, units, written] : keys) {
    EXPECT_TRUE(name == "SubKey One" || name == "lower") << name;
    EXPECT_EQ(units, u16(name)) << name;
    EXPECT_GT(written, before) << name;
    EXPECT_LT(written, system_clock::now() + minutes(10)) << name;
  }
  EXPECT_GT(regTime(HKEY_CURRENT_USER, key.path("lower"), 0), before);
}

TEST_F(Registry, MissingAndEmptyKeysGiveEmptyResults) {
  ASSERT_TRUE(key.key("empty"));
  EXPECT_TRUE(regKeys(HKEY_CURRENT_USER, key.path("empty"), 0).empty());
  EXPECT_TRUE(valuesOf("empty").empty());
  EXPECT_TRUE(regKeys(HKEY_CURRENT_USER, key.path("missing"), 0).empty());
  EXPECT_TRUE(valuesOf("missing").empty());
  EXPECT_EQ(regTime(HKEY_CURRENT_USER, key.path("missing"), 0), system_clock::time_point{});
  auto opened = regOpen(HKEY_CURRENT_USER, key.path("missing"), 0);
  ASSERT_FALSE(opened);
  EXPECT_TRUE(opened.error().notFound()) << opened.error().text();
  EXPECT_EQ(opened.error().path, key.path("missing"));
}

TEST(RegistryViews, SixtyFourAndThirtyTwoBitViewsAreApart) {
  plantedKey native(plantRoot::machine), wow(plantRoot::machine32);
  ASSERT_TRUE(native.ok() && wow.ok());
  ASSERT_TRUE(native.text("", "where", "64"));
  ASSERT_TRUE(wow.text("", "where", "32"));
  EXPECT_EQ(regValues(HKEY_LOCAL_MACHINE, native.path(), view64)["where"].text, "64");
  EXPECT_TRUE(regValues(HKEY_LOCAL_MACHINE, native.path(), KEY_WOW64_32KEY).empty());
  EXPECT_EQ(regValues(HKEY_LOCAL_MACHINE, wow.path(), KEY_WOW64_32KEY)["where"].text, "32");
  EXPECT_TRUE(regValues(HKEY_LOCAL_MACHINE, wow.path(), view64).empty());
  std::string wowPath = "SOFTWARE\\Wow6432Node" + wow.path().substr(std::string("SOFTWARE").size());
  EXPECT_EQ(regValues(HKEY_LOCAL_MACHINE, wowPath, view64)["where"].text, "32");
}

TEST(RegistryUsers, AnEmptyPathListsTheLoadedHivesBySid) {
  auto hives = regKeys(HKEY_USERS, "", 0);
  bool userHive = false;
  for (const auto& hive : hives) userHive = userHive || hive.name.starts_with("S-1-5-21-");
  EXPECT_TRUE(userHive) << "no S-1-5-21- hive among " << hives.size();
}
