#include "collectors/traces/amcache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "base/text.h"
#include "kit/samples.h"
#include "kit/scratch.h"
#include "kit/testhive.h"

namespace {

const std::string artefacts = sharedFolder("artefact-samples");

using pathAndHash = std::pair<std::string, std::string>;

// regripper's amcache plugin prints "<path>  LastWrite: <time>Z", then "Hash: <sha1>".
std::optional<std::set<pathAndHash>> regripperEntries(const std::string& hivePath) {
  auto text = toolOutput("regripper -r '" + hivePath + "' -p amcache");
  if (!text) return std::nullopt;
  std::set<pathAndHash> out;
  std::string path;
  for (const auto& line : trimmedLines(*text)) {
    if (size_t at = line.rfind("  LastWrite: "); at != std::string::npos)
      path = line.substr(0, at);
    else if (line.starts_with("Hash:"))
      out.insert({path, trimmed(line.substr(5))});
  }
  return out;
}

std::set<pathAndHash> ours(const std::vector<amcacheEntry>& entries, bool withFromLogs) {
  std::set<pathAndHash> out;
  for (auto& e : entries)
    if (withFromLogs || !e.FromLogs) out.insert({e.Path, e.Sha1});
  return out;
}

struct sample {
  std::string folder;
  size_t copied, recovered, fromLogs;  // entries in the file as copied, with the logs, only from them
  std::string added, changed;          // keys of one entry the logs add and one they rewrite
};
// The Windows 10 hive's logs hold the same pages as the hive itself: Windows had written them
// to the file but not yet marked it clean, so they add nothing there.
const sample samples[] = {
    {"win10/Amcache", 183, 183, 0, "", ""},
    {"win11/Amcache", 231, 238, 13, "updateplatform.e|a7b92dcaa9f66c8e", "vm3dservice.exe|6ff0ee25bab6bb16"},
};

}  // namespace

TEST(Amcache, EqualsRegripperOnTheCopiesAndAddsWhatOnlyTheLogsHold) {
  REQUIRE_SAMPLES(artefacts);
  for (const auto& s : samples) {
    std::string path = artefacts + "/" + s.folder + "/Amcache.hve";
    auto primary = readWhole(path);
    std::vector<std::vector<std::byte>> logs = {readWhole(path + ".LOG1"), readWhole(path + ".LOG2")};
    std::vector<std::string> notes;
    auto asCopied = amcacheEntries(primary, {}, notes);
    ASSERT_EQ(notes,
              std::vector<std::string>{"Amcache.hve: the hive is dirty but no log holds an entry to apply"});
    notes.clear();
    auto recovered = amcacheEntries(primary, logs, notes);
    EXPECT_TRUE(notes.empty()) << s.folder << ": " << notes.front();
    std::map<std::string, amcacheEntry> copiedByKey, recoveredByKey;
    for (auto& e : asCopied) copiedByKey[e.Key] = e;
    for (auto& e : recovered) recoveredByKey[e.Key] = e;
    size_t fromLogs = 0;
    for (auto& e : recovered) {
      fromLogs += e.FromLogs;
      auto was = copiedByKey.find(e.Key);
      bool same = was != copiedByKey.end() && was->second.KeyChanged == e.KeyChanged;
      EXPECT_EQ(e.FromLogs, !same) << s.folder << " " << e.Key;
    }
    EXPECT_EQ(asCopied.size(), s.copied) << s.folder;
    EXPECT_EQ(recovered.size(), s.recovered) << s.folder;
    EXPECT_EQ(fromLogs, s.fromLogs) << s.folder;
    if (!s.added.empty()) {
      EXPECT_FALSE(copiedByKey.contains(s.added)) << s.folder;
      auto& added = recoveredByKey[s.added];
      EXPECT_TRUE(added.FromLogs);
      EXPECT_EQ(added.Path, "c:\\windows\\softwaredistribution\\download\\install\\updateplatform.exe");
      EXPECT_EQ(added.Sha1.size(), 40u);
      auto& changed = recoveredByKey[s.changed];
      EXPECT_TRUE(changed.FromLogs);
      EXPECT_GT(changed.KeyChanged, copiedByKey[s.changed].KeyChanged);
      EXPECT_EQ(changed.Path, copiedByKey[s.changed].Path);
    }
    if (auto reference = regripperEntries(path)) {
      EXPECT_EQ(ours(asCopied, true), *reference) << s.folder;
    }
  }
}

TEST(Amcache, FieldsOfOneInventoryEntry) {
  REQUIRE_SAMPLES(artefacts);
  std::string path = artefacts + "/win10/Amcache/Amcache.hve";
  std::vector<std::string> notes;
  auto entries = amcacheEntries(readWhole(path), {}, notes);
  auto it =
      std::find_if(entries.begin(), entries.end(), [](auto& e) { return e.Path.ends_with("\\7za.exe"); });
  ASSERT_NE(it, entries.end());
  nlohmann::ordered_json j = *it;
  EXPECT_EQ(
      j.dump(),
      R"({"path":"c:\\program files\\vmware\\vmware tools\\7za.exe",)"
      R"("sha1":"7546d9e89cadcadc24cd6a04d7b5913d5187dd44","size":1169664,"link_date":"2019-10-30T17:55:11Z",)"
      R"("publisher":"igor pavlov","product":"7-zip","version":"18.06","key_changed":"2022-02-06T13:00:12.3938693Z",)"
      R"("key":"7za.exe|20a3741b59c746a7"})");
}

TEST(Amcache, InventoryLinkDates) {
  struct {
    const char* text;
    const char* stamp;
  } cases[] = {
      {"01/27/2022 17:03:39", "2022-01-27T17:03:39Z"},
      {"12/31/1999 23:59:59", "1999-12-31T23:59:59Z"},
      {"02/30/2022 00:00:00", ""},
      {"1/27/2022 17:03:39", ""},
      {"01/27/2022 24:00:00", ""},
      {"", ""},
      {"01-27-2022 17:03:39", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(inventoryDate(c.text), c.stamp) << c.text;
}

// Windows 7 to early 10 named the values by number: 15 the path, 101 the hash after "0000",
// 6 the size, f the link time in seconds since 1970, 0 the product, 1 the publisher, 5 the
// version.
TEST(Amcache, OlderFileLayout) {
  auto hive = hiveFromReg(
      "Windows Registry Editor Version 5.00\n\n[\\Root]\n\n[\\Root\\File]\n\n"
      "[\\Root\\File\\{11111111-2222-3333-4444-555555555555}]\n\n"
      "[\\Root\\File\\{11111111-2222-3333-4444-555555555555}\\1000012f7a]\n"
      "\"15\"=\"C:\\\\Tools\\\\nc.exe\"\n\"101\"=\"0000E9B3F3F9D9C25BE9DEA1C79DB7E2BF0E9BF2A1E7\"\n"
      "\"6\"=dword:0000b000\n\"f\"=dword:5e0be100\n\"0\"=\"netcat\"\n\"1\"=\"nobody\"\n\"5\"=\"1.12\"\n");
  if (!hive) GTEST_SKIP() << "hivexregedit is not installed here";
  std::vector<std::string> notes;
  auto entries = amcacheEntries(*hive, {}, notes);
  ASSERT_EQ(entries.size(), 1u);
  nlohmann::ordered_json j = entries[0];
  EXPECT_EQ(j.dump(),
            R"({"path":"C:\\Tools\\nc.exe","sha1":"e9b3f3f9d9c25be9dea1c79db7e2bf0e9bf2a1e7","size":45056,)"
            R"("link_date":"2020-01-01T00:00:00Z","publisher":"nobody","product":"netcat","version":"1.12",)"
            R"("key":"1000012f7a"})");
}
