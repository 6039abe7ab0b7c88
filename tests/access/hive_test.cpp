#include "access/hive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>

#include "kit/samples.h"
#include "kit/scratch.h"
#include "kit/testhive.h"

namespace {

const std::string artefacts = sharedFolder("artefact-samples");

std::vector<std::byte> body(std::string_view signature, std::initializer_list<uint32_t> words) {
  std::vector<std::byte> b;
  for (char c : signature) b.push_back(std::byte(c));
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i) b.push_back(std::byte((w >> (8 * i)) & 0xFF));
  return b;
}

// A value cell: name, data size, data offset, type; flags say the name is ASCII.
std::vector<std::byte> valueBody(const std::string& name, uint32_t size, uint32_t dataAt, uint32_t type) {
  auto b = body("vk", {0, size, dataAt, type, 1});
  b[2] = std::byte(name.size());
  b.insert(b.end(), reinterpret_cast<const std::byte*>(name.data()),
           reinterpret_cast<const std::byte*>(name.data()) + name.size());
  return b;
}

std::string joined(const std::vector<std::string>& notes) {
  std::string all;
  for (auto& n : notes) all += n + "\n";
  return all;
}

}  // namespace

TEST(Hive, KeysByPathWithoutCaseAndTheirValues) {
  auto written = hiveFromReg(
      "Windows Registry Editor Version 5.00\n\n[\\Software]\n\n[\\Software\\Test]\n\"Name\"=\"value\"\n"
      "\"Num\"=dword:00000005\n\"Bin\"=hex:01,02,03\n\"One\"=hex:07\n@=\"default\"\n\n["
      "\\Software\\Test\\Sub1]\n\n"
      "[\\Software\\Test\\Sub2]\n");
  if (!written) GTEST_SKIP() << "hivexregedit is not installed here";
  auto h = hive::open(*written);
  ASSERT_TRUE(h.has_value()) << h.error().text();
  auto k = h->key("\\software\\TEST\\");
  ASSERT_TRUE(k.has_value());
  EXPECT_EQ(k->name(), "Test");
  std::vector<std::string> notes;
  EXPECT_EQ(k->subkeyNames(notes), (std::vector<std::string>{"Sub1", "Sub2"}));
  auto values = k->values(notes);
  ASSERT_EQ(values.size(), 5u);
  std::map<std::string, hiveValue> byName;
  for (auto& v : values) byName[v.name] = v;
  EXPECT_EQ(byName["Num"].type, 4u);
  EXPECT_EQ(byName["Num"].data,
            (std::vector<std::byte>{std::byte{5}, std::byte{0}, std::byte{0}, std::byte{0}}));
  EXPECT_EQ(byName["Bin"].data, (std::vector<std::byte>{std::byte{1}, std::byte{2}, std::byte{3}}));
  EXPECT_EQ(byName["One"].data, (std::vector<std::byte>{std::byte{7}}));
  EXPECT_EQ(byName["Name"].type, 1u);
  EXPECT_EQ(byName[""].data.size(), 16u);  // "default" in UTF-16 with its end
  auto one = k->value("num", notes);
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(one->name, "Num");
  EXPECT_TRUE(notes.empty()) << joined(notes);
  EXPECT_FALSE(h->key("Software\\Missing").has_value());
  EXPECT_EQ(h->key("")->name(), "ROOT");
}

// The Windows 11 sample's logs hold programs that its file does not.
TEST(Hive, RecoveredAmcacheOpensAndHoldsMoreThanTheCopy) {
  REQUIRE_SAMPLES(artefacts);
  std::string path = artefacts + "/win11/Amcache/Amcache.hve";
  auto primary = readWhole(path);
  std::vector<std::vector<std::byte>> logs = {readWhole(path + ".LOG1"), readWhole(path + ".LOG2")};
  std::vector<std::string> notes;
  auto loaded = loadHive(primary, logs, "Amcache.hve", notes);
  EXPECT_TRUE(notes.empty()) << joined(notes);
  ASSERT_TRUE(loaded->reader.has_value());
  auto asCopied = hive::open(primary);
  ASSERT_TRUE(asCopied.has_value());
  auto recovered = loaded->reader->key("Root\\InventoryApplicationFile")->subkeyNames(notes);
  auto copied = asCopied->key("Root\\InventoryApplicationFile")->subkeyNames(notes);
  EXPECT_GT(recovered.size(), copied.size());
  EXPECT_TRUE(loaded->reader->key("root\\inventoryapplicationfile\\updateplatform.e|a7b92dcaa9f66c8e"));
  EXPECT_FALSE(asCopied->key("root\\inventoryapplicationfile\\updateplatform.e|a7b92dcaa9f66c8e"));
}

TEST(Hive, DamagedCellsAreBoundedAndNoted) {
  struct damage {
    const char* name;
    std::function<void(hiveBuilder&)> make;
    size_t cut = 0;  // bytes the file keeps; 0 for all
  };
  auto linkSubkeys = [](hiveBuilder& b, uint32_t count, uint32_t list) {
    b.set32(b.root + 4 + hiveBuilder::subkeyCountAt, count);
    b.set32(b.root + 4 + hiveBuilder::subkeyListAt, list);
  };
  auto linkValues = [](hiveBuilder& b, uint32_t count, uint32_t list) {
    b.set32(b.root + 4 + hiveBuilder::valueCountAt, count);
    b.set32(b.root + 4 + hiveBuilder::valueListAt, list);
  };
  damage cases[] = {
      {"subkey list outside the bins", [&](hiveBuilder& b) { linkSubkeys(b, 1, 0x7FFFF000); }},
      {"subkey list of the key itself",
       [&](hiveBuilder& b) {
         linkSubkeys(b, 1, b.cell(body("lf\1\0", {b.root, 0})));
       }},
      {"index of subkey lists that holds itself",
       [&](hiveBuilder& b) {
         uint32_t at = b.cell(body("ri\1\0", {0}));
         b.set32(at + 8, at);
         linkSubkeys(b, 1, at);
       }},
      {"huge count of subkeys",
       [&](hiveBuilder& b) {
         linkSubkeys(b, 0x7FFFFFFF, b.cell(body("lf\1\0", {b.root, 0})));
       }},
      {"value data larger than the bound",
       [&](hiveBuilder& b) {
         uint32_t data = b.cell(std::vector<std::byte>(16));
         linkValues(b, 1, b.cell(body("", {b.cell(valueBody("Big", 2 << 20, data, 3))})));
       }},
      {"value list outside the bins", [&](hiveBuilder& b) { linkValues(b, 3, 0x7FFFF000); }},
      {"huge count of values", [&](hiveBuilder& b) { linkValues(b, 0x7FFFFFFF, b.cell(body("", {0x20}))); }},
      {"truncated in the root key", [](hiveBuilder&) {}, 4096 + 40},
      {"truncated in the base block", [](hiveBuilder&) {}, 200},
  };
  for (const auto& c : cases) {
    hiveBuilder b;
    c.make(b);
    auto file = b.file();
    if (c.cut) file.resize(c.cut);
    auto h = hive::open(file);
    if (!h) continue;  // refused whole: bounded and said
    if (std::string(c.name).starts_with("index")) EXPECT_EQ(h->notes().size(), 1u) << c.name;
    auto root = h->key("");
    if (!root) continue;
    std::vector<std::string> notes;
    auto names = root->subkeyNames(notes);
    EXPECT_LE(names.size(), hiveSubkeysMax) << c.name;
    auto values = root->values(notes);
    EXPECT_LE(values.size(), hiveValuesMax) << c.name;
    for (auto& v : values) EXPECT_LE(v.data.size(), hiveValueBytesMax) << c.name;
    // A key that lists itself is a loop as deep as the path asks; the path's depth ends it.
    std::string deep;
    for (int i = 0; i < 600; ++i) deep += "ROOT\\";
    EXPECT_FALSE(h->key(deep).has_value()) << c.name;
    // The library refuses data whose cell is shorter than the size claimed; either way a note.
    if (std::string(c.name).starts_with("value data")) EXPECT_FALSE(notes.empty()) << c.name;
  }
}
