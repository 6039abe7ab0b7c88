#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/filetime.h"
#include "base/utf16.h"
#include "collect/primitives.h"
#include "collectors/activity/activity.h"
#include "kit/samples.h"
#include "kit/scratch.h"

namespace {

const std::string recent = "Users/bob/AppData/Roaming/Microsoft/Windows/Recent/";
const std::string chrome = "Users/bob/AppData/Local/Google/Chrome/User Data/";
const std::string firefox = "Users/bob/AppData/Roaming/Mozilla/Firefox/Profiles/";

std::vector<std::string> activityEntries(const std::map<std::string, std::string>& entries) {
  std::vector<std::string> names;
  for (const auto& [name, data] : entries)
    if (name.starts_with("activity/")) names.push_back(name);
  return names;
}

// A recycle bin record as Windows 10 writes it: version 2, the size, the deletion time,
// the path's length in characters with its closing zero, then the path in UTF-16.
std::string recycleRecord(uint64_t size, std::chrono::system_clock::time_point deleted,
                          const std::string& path) {
  std::string out;
  auto put64 = [&](uint64_t v) {
    for (int i = 0; i < 8; ++i) out += static_cast<char>(v >> (8 * i));
  };
  std::u16string wide = u16(path);
  put64(2);
  put64(size);
  put64(filetimeOf(deleted));
  uint32_t length = static_cast<uint32_t>(wide.size() + 1);
  for (int i = 0; i < 4; ++i) out += static_cast<char>(length >> (8 * i));
  for (char16_t c : wide) out += {static_cast<char>(c & 0xff), static_cast<char>(c >> 8)};
  out += std::string(2, '\0');
  return out;
}

std::string bytesText(const std::vector<std::byte>& b) {
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

}  // namespace

TEST(UserActivity, CopiesEachKindOfTraceFromItsPlaceAndNothingBeside) {
  collection c;
  c.put(recent + "report.docx.lnk", "shortcut");
  c.put(recent + "notes.txt", "not a shortcut");
  const std::string jumpLists = sharedFolder("artefact-samples") + "/win10/JumpLists/";
  REQUIRE_SAMPLES(jumpLists);
  for (const char* list : {"AutomaticDestinations/5f7b5f1e01b83767.automaticDestinations-ms",
                           "CustomDestinations/590aee7bdd69b59b.customDestinations-ms"}) {
    std::string name = list;
    c.put(recent + name, bytesText(readWhole(jumpLists + name.substr(name.find('/') + 1))));
  }
  c.put(recent + "CustomDestinations/desktop.ini", "not a jump list");
  c.put(chrome + "Default/History", "history");
  c.put(chrome + "Default/History-wal", "its log");
  c.put(chrome + "Default/Cookies", "not a history");
  c.put(chrome + "Profile 1/History", "second profile");
  c.put(chrome + "Profile 1/History-journal", "its journal");
  c.folder(chrome + "Crashpad");
  c.put(firefox + "x1y2.default-release/places.sqlite", "firefox history");
  c.put("$Recycle.Bin/S-1-5-21-1-2-3-1001/$IRL4KYI.txt",
        recycleRecord(10, std::chrono::system_clock::now(), "C:\\Users\\bob\\old.txt"));
  c.put("$Recycle.Bin/S-1-5-21-1-2-3-1001/$RRL4KYI.txt", "deleted content, only with -full");
  c.put("Windows/appcompat/pca/PcaAppLaunchDic.txt", "C:\\x.exe|2026-12-01 10:00:00.000\r\n");
  c.put("Windows/appcompat/pca/PcaGeneralDb0.txt", "");
  c.put("Windows/appcompat/pca/PcaWin.txt", "not a launch list");
  c.folder("Users/alice");

  collectUserActivity(*c.s, {{{"VM\\bob", c.at("Users/bob"), ""}, {"alice", c.at("Users/alice"), ""}},
                             {c.at("")},
                             c.at("Windows"),
                             "",
                             "",
                             {}});

  // The planted files are copied whatever they hold; their readers refuse the made-up ones.
  auto notes = c.notes();
  ASSERT_EQ(notes.size(), 4u) << testing::PrintToString(notes);
  EXPECT_TRUE(notes[0].ends_with("report.docx.lnk: not a shortcut: no shortcut header")) << notes[0];
  for (size_t i = 1; i < notes.size(); ++i)
    EXPECT_TRUE(notes[i].ends_with(": file is not a database")) << notes[i];
  EXPECT_EQ(c.s->notes().found,
            "1 shortcuts, 2 jump lists, 3 browser histories, 1 deleted files, 2 launch lists");
  // The recycle bin of drive "C:\" goes under "C".
  std::string drive = c.at("").substr(0, 1);
  auto entries = c.packaged();
  // Both jump lists are read, each entry under its program's id.
  std::set<std::string> apps;
  for (const auto& r : jsonLines(entries["traces/jump-lists.jsonl"]))
    apps.insert(r["app"].get<std::string>());
  EXPECT_EQ(apps, (std::set<std::string>{"590aee7bdd69b59b", "5f7b5f1e01b83767"}));
  EXPECT_EQ(activityEntries(entries),
            (std::vector<std::string>{
                "activity/bob/AutomaticDestinations/5f7b5f1e01b83767.automaticDestinations-ms",
                "activity/bob/Chrome/Default/History",
                "activity/bob/Chrome/Default/History-wal",
                "activity/bob/Chrome/Profile 1/History",
                "activity/bob/Chrome/Profile 1/History-journal",
                "activity/bob/CustomDestinations/590aee7bdd69b59b.customDestinations-ms",
                "activity/bob/Firefox/x1y2.default-release/places.sqlite",
                "activity/bob/Recent/report.docx.lnk",
                "activity/pca/PcaAppLaunchDic.txt",
                "activity/pca/PcaGeneralDb0.txt",
                "activity/recycle-bin/" + drive + "/S-1-5-21-1-2-3-1001/$IRL4KYI.txt",
            }));
}

TEST(UserActivity, ReadsTheRecycleBinAndTheLaunchListsIntoRecordsAndLeads) {
  const std::string samples = sharedFolder("artefact-samples");
  REQUIRE_SAMPLES(samples);
  collection c;
  const std::string bin = "$Recycle.Bin/S-1-5-21-1-2-3-1001/";
  c.put(bin + "$IRL4KYI.txt", bytesText(readWhole(samples + "/win10/RecycleBin/$IRL4KYI.txt")));
  auto deleted = std::chrono::system_clock::now() - std::chrono::hours(2);
  c.put(bin + "$IX7Q2ZD.7z", recycleRecord(1234, deleted, "C:\\Users\\bob\\Desktop\\stolen.7z"));
  c.put(bin + "$RX7Q2ZD.7z", "the deleted archive");
  c.put(bin + "$Ibroken", "not a record");
  c.put("Windows/appcompat/pca/PcaAppLaunchDic.txt",
        "C:\\Users\\bob\\Downloads\\setup.exe|2026-12-01 10:00:00.000\r\nnot a line\r\n");

  collectUserActivity(*c.s, {{}, {c.at("")}, c.at("Windows"), "", "", {}});

  std::string drive = c.at("").substr(0, 1);
  auto notes = c.notes();
  ASSERT_EQ(notes.size(), 2u) << testing::PrintToString(notes);
  EXPECT_NE(notes[0].find("$Ibroken"), std::string::npos) << notes[0];
  EXPECT_NE(notes[1].find("PcaAppLaunchDic.txt"), std::string::npos) << notes[1];
  EXPECT_EQ(leadLines(*c.r), (std::vector<std::string>{
                                 "low | Files deleted in the last days | traces/recycle-bin.jsonl | " +
                                     filetimeText(filetimeOf(deleted)) +
                                     " C:\\Users\\bob\\Desktop\\stolen.7z, 1234 bytes, recycle bin of "
                                     "S-1-5-21-1-2-3-1001",
                             }));
  auto entries = c.packaged();
  std::vector<std::string> paths;
  for (const auto& r : jsonLines(entries["traces/recycle-bin.jsonl"]))
    paths.push_back(r["path"].get<std::string>() + " | " + r["drive"].get<std::string>());
  EXPECT_EQ(paths,
            (std::vector<std::string>{"C:\\Users\\AndrewRathbun\\Desktop\\deletedfile.txt | " + drive + ":",
                                      "C:\\Users\\bob\\Desktop\\stolen.7z | " + drive + ":"}));
  auto launches = jsonLines(entries["traces/pca.jsonl"]);
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0]["path"], "C:\\Users\\bob\\Downloads\\setup.exe");
  EXPECT_EQ(entries.count("activity/recycle-bin/" + drive + "/S-1-5-21-1-2-3-1001/$RX7Q2ZD.7z"), 0u)
      << "the deleted files themselves come only with -full";
}
