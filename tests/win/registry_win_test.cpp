#include <gtest/gtest.h>

#include <algorithm>

#include "base/text.h"
#include "kit/bytes.h"
#include "kit/plant.h"
#include "win/registry.h"

// Needs windows.h before it.
#include <winternl.h>

using namespace std::chrono;

class Registry : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(key.ok()) << "cannot plant under HKCU\\" << key.path(); }
  regValueMap valuesOf(const std::string& sub = {}, const regBounds& bounds = {}) {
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

// Many values of the largest size would each pass the bound of one value; together they
// end at the bound of data kept from one key (small bounds here, to keep Wine's registry small).
TEST_F(Registry, StopsAtTheTotalOfDataOfOneKey) {
  regBounds bounds;
  bounds.largestValue = 256 * 1024;
  bounds.totalData = 3 * bounds.largestValue + 3 * 4;  // and the names of two letters, twice
  for (int i = 0; i < 6; ++i) {
    std::vector<std::byte> data(bounds.largestValue, std::byte(i));
    ASSERT_TRUE(key.value("", strf("v%d", i), REG_BINARY, data)) << i;
  }
  ASSERT_TRUE(key.number("", "z after", 1));  // last both in the order made and by name
  auto values = valuesOf("", bounds);
  size_t total = 0;
  for (const auto& [name, v] : values) total += v.raw.size();
  EXPECT_EQ(total, 3 * bounds.largestValue);
  EXPECT_EQ(values.size(), 3u);
  EXPECT_EQ(values.cut, regValueMap::bound::data);
  EXPECT_EQ(values.cutAt, 3u);
  EXPECT_FALSE(values.contains("z after")) << "values after the cut are left out, also small ones";
  EXPECT_NE(values.leftOut(), "");
  auto all = valuesOf();
  EXPECT_EQ(all.size(), 7u) << "the program's own total holds all of them";
  EXPECT_EQ(all.leftOut(), "");
  EXPECT_EQ(all["v5"].raw, std::vector<std::byte>(bounds.largestValue, std::byte(5)));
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

// A key made through ntdll with a counted name, which may hold NULs that the W functions
// cannot pass; removed again by the destructor, before the planted key (RegDeleteTreeW
// cannot remove what it cannot name).
class countedKey {
 public:
  // Below a key of HKEY_CURRENT_USER, or with an empty parent right below HKEY_USERS.
  countedKey(const std::string& parent, std::u16string name) : name_(std::move(name)) {
    if (parent.empty()) {
      name_ = u"\\Registry\\User\\" + name_;
    } else {
      HKEY p = nullptr;
      if (RegOpenKeyExW(HKEY_CURRENT_USER, wz(u16(parent)), 0, KEY_ALL_ACCESS, &p) != ERROR_SUCCESS) return;
      parent_.reset(p);
    }
    using createFn =
        NTSTATUS(NTAPI*)(HANDLE*, ACCESS_MASK, OBJECT_ATTRIBUTES*, ULONG, UNICODE_STRING*, ULONG, ULONG*);
    auto create = reinterpret_cast<createFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtCreateKey")));
    UNICODE_STRING counted{static_cast<USHORT>(name_.size() * 2), static_cast<USHORT>(name_.size() * 2),
                           reinterpret_cast<wchar_t*>(name_.data())};
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &counted, OBJ_CASE_INSENSITIVE, parent_.get(), nullptr);
    HANDLE made = nullptr;
    if (create && create(&made, KEY_ALL_ACCESS, &attributes, 0, nullptr, 0, nullptr) == 0)
      key_.reset(static_cast<HKEY>(made));
  }
  ~countedKey() {
    if (!key_) return;
    for (const auto& sub : subkeys_) RegDeleteKeyW(key_.get(), wz(u16(sub)));
    using deleteFn = NTSTATUS(NTAPI*)(HANDLE);
    auto remove = reinterpret_cast<deleteFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtDeleteKey")));
    if (remove) remove(key_.get());
  }
  bool ok() const { return static_cast<bool>(key_); }
  bool text(const std::string& name, const std::string& text) const {
    std::u16string units = u16(text);
    return RegSetValueExW(key_.get(), wz(u16(name)), 0, REG_SZ, reinterpret_cast<const BYTE*>(units.c_str()),
                          static_cast<DWORD>(units.size() * 2 + 2)) == ERROR_SUCCESS;
  }
  bool subkey(const std::string& name) {
    HKEY made = nullptr;
    if (RegCreateKeyExW(key_.get(), wz(u16(name)), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &made, nullptr) !=
        ERROR_SUCCESS)
      return false;
    regKey closed(made);
    subkeys_.push_back(name);
    return true;
  }

 private:
  std::u16string name_;
  regKey parent_, key_;
  std::vector<std::string> subkeys_;
};

// Names that no UTF-8 text leads back to: a NUL unit, which only a counted name can hold,
// and lone surrogates. Each hides beside a decoy whose text looks the same.
TEST_F(Registry, SubkeysWithNamesThatTextCannotCarryAreReadByTheirUnits) {
  using namespace std::string_literals;
  struct {
    const char* what;
    std::u16string hidden;
    std::string decoy;
  } cases[] = {
      {"NUL unit", u"Run\0Hidden"s, "RunHidden"},
      {"lone high surrogate", u"Run\xD800"s, "Run\xEF\xBF\xBD"},
      {"lone low surrogate at the start", u"\xDC00Run"s, "\xEF\xBF\xBDRun"},
  };
  for (const auto& c : cases) {
    countedKey hidden(key.path(), c.hidden);
    ASSERT_TRUE(hidden.ok()) << c.what << ": Wine cannot make such a key";
    ASSERT_TRUE(hidden.text("Debugger", "C:\\hidden.exe")) << c.what;
    ASSERT_TRUE(hidden.subkey("Inner")) << c.what;
    ASSERT_TRUE(key.text(c.decoy, "Debugger", "C:\\decoy.exe")) << c.what;

    auto keys = regKeys(HKEY_CURRENT_USER, key.path(), 0);
    auto found =
        std::find_if(keys.begin(), keys.end(), [&](const regSubkey& k) { return k.units == c.hidden; });
    ASSERT_NE(found, keys.end()) << c.what;
    EXPECT_EQ(found->name, regName(c.hidden)) << c.what;
    EXPECT_EQ(found->name.find('\0'), std::string::npos) << c.what;

    regPath where = regPath(key.path()) / *found;
    EXPECT_EQ(regValues(HKEY_CURRENT_USER, where, 0)["debugger"].text, "C:\\hidden.exe") << c.what;
    auto inner = regKeys(HKEY_CURRENT_USER, where, 0);
    ASSERT_EQ(inner.size(), 1u) << c.what;
    EXPECT_EQ(inner[0].name, "Inner");
    EXPECT_EQ(regValues(HKEY_CURRENT_USER, where / inner[0], 0).size(), 0u) << c.what;
    EXPECT_TRUE(regOpen(HKEY_CURRENT_USER, where / inner[0], 0)) << c.what << ": below the hidden key";
    EXPECT_NE(regTime(HKEY_CURRENT_USER, where, 0), regClock{}) << c.what;
    // The text alone leads to the decoy or nowhere, never to the hidden key.
    EXPECT_NE(regValues(HKEY_CURRENT_USER, key.path(found->name), 0)["debugger"].text, "C:\\hidden.exe")
        << c.what;
    RegDeleteKeyW(HKEY_CURRENT_USER, wz(u16(key.path(c.decoy))));
  }
}

// Right below a root key no part of the path opens the usual way; the root's own NT name
// leads there.
TEST(RegistryUsers, ASubkeyWithANulRightBelowTheRoot) {
  using namespace std::string_literals;
  std::u16string name = u"Quillmor\0Test"s + u16(std::to_string(GetCurrentProcessId()));
  countedKey hidden("", name);
  ASSERT_TRUE(hidden.ok()) << "Wine cannot make such a key below HKEY_USERS";
  ASSERT_TRUE(hidden.text("", "found"));
  auto hives = regKeys(HKEY_USERS, "", 0);
  auto found = std::find_if(hives.begin(), hives.end(), [&](const regSubkey& k) { return k.units == name; });
  ASSERT_NE(found, hives.end());
  EXPECT_EQ(regValues(HKEY_USERS, regPath() / *found, 0)[""].text, "found");
}

TEST(RegistryKeys, RootKeysAreNeverClosed) {
  for (HKEY root : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS, HKEY_CURRENT_CONFIG,
                    HKEY_PERFORMANCE_DATA})
    EXPECT_TRUE(isRootKey(root)) << root;
  auto opened = regOpen(HKEY_LOCAL_MACHINE, "SOFTWARE", view64);
  ASSERT_TRUE(opened);
  EXPECT_FALSE(isRootKey(opened->get()));
  // An empty path gives the root itself back, and the regKey that holds it lets it be.
  for (int i = 0; i < 2; ++i) {
    auto root = regOpen(HKEY_USERS, "", 0);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->get(), HKEY_USERS);
  }
  EXPECT_FALSE(regKeys(HKEY_USERS, "", 0).empty());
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
