#include "collectors/traces/tracerules.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "collectors/traces/tracebytes.h"
#include "kit/bytes.h"

TEST(Filetime, ReadsTheFirstEightBytesAsAStartTime) {
  struct {
    std::vector<std::byte> data;
    std::string want;
  } cases[] = {
      {le64(jan2024), "2024-01-31T14:25:02Z"},
      {le64(jan2024 + 9'999'999), "2024-01-31T14:25:02Z"},  // whole seconds
      {[] {
         auto d = le64(jun2023);
         d.push_back(std::byte{0xFF});
         return d;
       }(),
       "2023-06-01T08:00:00Z"},  // what follows is not read
      {[] {
         auto d = le64(jan2024);
         d.pop_back();
         return d;
       }(),
       ""},
      {{}, ""},
      {le64(0), ""},
      {le64(0xFFFF'FFFFULL), ""},         // upper half zero
      {le64(116575200000000000ULL), ""},  // June 1970: not a real start
      {le64(~0ULL), ""},                  // beyond what the clock holds
  };
  for (const auto& c : cases) EXPECT_EQ(filetime(c.data), c.want) << c.data.size();
}

TEST(Rot13, TurnsLettersOnlyAndUndoesItself) {
  struct {
    std::string in, out;
  } cases[] = {
      {"HRZR_PGY", "UEME_CTL"},
      {"{1NP14R77-02R7-4R5Q-O744-2RO1NR5198O7}\\abgrcnq.rkr",
       "{1AC14E77-02E7-4E5D-B744-2EB1AE5198B7}\\notepad.exe"},
      {"P:\\Hfref\\Obo\\Qbjaybnqf\\frghc.rkr", "C:\\Users\\Bob\\Downloads\\setup.exe"},
      {"azAZ mnMN 0-9 _;", "nmNM zaZA 0-9 _;"},
      {"caf\xC3\xA9", "pns\xC3\xA9"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rot13(c.in), c.out);
    EXPECT_EQ(rot13(c.out), c.in);
  }
}

TEST(Drive, PutsTheSystemDriveForAnyVolumeNumber) {
  struct {
    std::string in, root, out;
  } cases[] = {
      {"\\Device\\HarddiskVolume2\\Users\\Bob\\x.exe", "C:\\", "C:\\Users\\Bob\\x.exe"},
      {"\\DEVICE\\harddiskvolume13\\Windows\\a.exe", "C:\\", "C:\\Windows\\a.exe"},
      {"\\Device\\HarddiskVolume4\\", "D:\\", "D:\\"},
      {"\\Device\\HarddiskVolume\\a.exe", "C:\\", "\\Device\\HarddiskVolume\\a.exe"},
      {"\\Device\\HarddiskVolume3", "C:\\", "\\Device\\HarddiskVolume3"},
      {"\\Device\\HarddiskVolume3x\\a.exe", "C:\\", "\\Device\\HarddiskVolume3x\\a.exe"},
      {"\\Device\\HarddiskVolume3/a.exe", "C:\\", "\\Device\\HarddiskVolume3/a.exe"},
      {"x\\Device\\HarddiskVolume1\\a.exe", "C:\\", "x\\Device\\HarddiskVolume1\\a.exe"},
      {"\\Device\\Mup\\server\\share\\a.exe", "C:\\", "\\Device\\Mup\\server\\share\\a.exe"},
      {"C:\\Tools\\a.exe", "C:\\", "C:\\Tools\\a.exe"},
      {"", "C:\\", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(drive(c.in, c.root), c.out) << c.in;
}

TEST(ActivityEntry, TakesRawValuesNamedByAPath) {
  auto time = le64(jan2024);
  time.resize(24, std::byte{0});  // as the moderator stores it: the time and 16 more bytes
  auto r =
      activityEntry(rawValue("\\Device\\HarddiskVolume2\\Windows\\a.exe", regKind::binary, time), "VM\\bob");
  ASSERT_TRUE(r);
  EXPECT_EQ(nlohmann::ordered_json(*r).dump(),
            R"({"source":"background activity","path":"\\Device\\HarddiskVolume2\\Windows\\a.exe",)"
            R"("time":"2024-01-31T14:25:02Z","user":"VM\\bob"})");

  auto unset = activityEntry(rawValue("Microsoft.Windows.Explorer", regKind::binary, le64(0)), "");
  EXPECT_FALSE(unset);  // a packaged app's name, no path
  EXPECT_FALSE(activityEntry(rawValue("Version", regKind::dword, bytes({1, 0, 0, 0})), ""));
  EXPECT_FALSE(activityEntry(rawValue("\\Device\\HarddiskVolume2\\a.exe", regKind::string, time), ""));
  auto zero = activityEntry(rawValue("\\Device\\HarddiskVolume2\\a.exe", regKind::binary, le64(0)), "");
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->Time, "");
}

TEST(UserAssistEntry, DecodesNameCountAndLastRun) {
  struct {
    std::string name;
    std::vector<std::byte> data;
    bool kept;
    std::string path, time;
    uint32_t count;
  } cases[] = {
      {"P:\\Gbbyf\\ehaare.rkr", userAssistData(7, jan2024), true, "C:\\Tools\\runner.exe",
       "2024-01-31T14:25:02Z", 7},
      {"P:\\Gbbyf\\ehaare.rkr", userAssistData(3, 0), true, "C:\\Tools\\runner.exe", "", 3},
      {"P:\\Gbbyf\\ehaare.rkr", userAssistData(0xFFFFFFFF, jan2024, 68), true, "C:\\Tools\\runner.exe",
       "2024-01-31T14:25:02Z", 0xFFFFFFFF},
      {"P:\\Gbbyf\\ehaare.rkr", userAssistData(7, jan2024, 67), false, "", "", 0},
      {"P:\\Gbbyf\\ehaare.rkr", {}, false, "", "", 0},
      {"HRZR_PGYFRFFVBA", userAssistData(7, jan2024), false, "", "", 0},
      {"HRZR_PGY", userAssistData(7, jan2024), false, "", "", 0},
      {"hrzr_pgyfrffvba", userAssistData(7, jan2024), true, "ueme_ctlsession", "2024-01-31T14:25:02Z", 7},
  };
  for (const auto& c : cases) {
    auto r = userAssistEntry(rawValue(c.name, regKind::binary, c.data), "VM\\bob");
    ASSERT_EQ(r.has_value(), c.kept) << c.name << " " << c.data.size();
    if (!r) continue;
    EXPECT_EQ(r->Source, "started from the desktop");
    EXPECT_EQ(r->Path, c.path);
    EXPECT_EQ(r->Time, c.time);
    EXPECT_EQ(r->Count, c.count);
    EXPECT_EQ(r->User, "VM\\bob");
  }
}

TEST(Started, LeavesOutWhatIsNotKnown) {
  EXPECT_EQ(nlohmann::ordered_json(started{"prefetch", "A.EXE-1.pf", "", "", 0}).dump(),
            R"({"source":"prefetch","path":"A.EXE-1.pf"})");
  EXPECT_EQ(
      nlohmann::ordered_json(started{"started from the desktop", "x", "2024-01-31T14:25:02Z", "u", 2}).dump(),
      R"({"source":"started from the desktop","path":"x","time":"2024-01-31T14:25:02Z","user":"u","count":2})");
}

TEST(IsPrefetchFile, GoesByTheLastElementsExtension) {
  struct {
    std::string path;
    bool pf;
  } cases[] = {
      {"C:\\Windows\\Prefetch\\CMD.EXE-0BD30981.pf", true},
      {"X.PF", true},
      {"C:/p/a.Pf", true},
      {".pf", true},
      {"a.pf.txt", false},
      {"a.pfx", false},
      {"pf", false},
      {"C:\\dir.pf\\file", false},
      {"C:\\dir.pf\\", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isPrefetchFile(c.path), c.pf) << c.path;
}

TEST(NewestFirst, SortsByTimeAndKeepsTheOrderOfEqualsAndOfTheTimeless) {
  std::vector<started> records = {
      {"a", "1", "", "", 0},
      {"b", "2", "2023-06-01T08:00:00Z", "", 0},
      {"c", "3", "2024-01-31T14:25:02Z", "", 0},
      {"d", "4", "", "", 0},
      {"e", "5", "2023-06-01T08:00:00Z", "", 0},
  };
  newestFirst(records);
  std::string order;
  for (const started& r : records) order += r.Path;
  EXPECT_EQ(order, "32514");
}

TEST(TempStarts, NamesRecentStartsFromTemporaryFolders) {
  windowsPlace at =
      placeFrom([](const std::string& name) { return name == "SystemRoot" ? "C:\\Windows" : ""; });
  const std::string since = "2024-01-01T00:00:00Z";
  const std::string temp = "\\Device\\HarddiskVolume2\\Users\\Bob\\AppData\\Local\\Temp\\x.exe";
  std::vector<started> records = {
      {activitySource, temp, "2024-01-31T14:25:02Z", "VM\\bob", 0},
      {activitySource, temp, "2023-12-31T23:59:59Z", "VM\\bob", 0},  // before the window
      {activitySource, temp, since, "", 0},                          // at its very start
      {activitySource, temp, "", "VM\\bob", 0},                      // no time: never
      {prefetchSource, "C:\\Users\\Public\\X.EXE", "2024-01-31T14:25:02Z", "", 3},
      {prefetchSource, "Y.EXE-12345678.pf", "2024-01-31T14:25:02Z", "", 0},  // unread: no path
      {desktopSource, "C:\\Windows\\Temp\\setup.exe", "2024-01-02T00:00:00Z", "VM\\bob", 4},
      {desktopSource, "C:\\Users\\Bob\\Downloads\\setup.exe", "2024-01-02T00:00:00Z", "VM\\bob", 1},
      {cacheSource, "C:\\Users\\Public\\Music\\a.exe", "2024-01-03T00:00:00Z", "", 0},
      {cacheSource, "C:\\Program Files\\Tool\\tool.exe", "2024-01-03T00:00:00Z", "", 0},
  };
  EXPECT_EQ(tempStarts(records, since, at), (std::vector<std::string>{
                                                "2024-01-31T14:25:02Z VM\\bob " + temp,
                                                "2024-01-01T00:00:00Z  " + temp,
                                                "2024-01-31T14:25:02Z  C:\\Users\\Public\\X.EXE",
                                                "2024-01-02T00:00:00Z VM\\bob C:\\Windows\\Temp\\setup.exe",
                                                "2024-01-03T00:00:00Z  C:\\Users\\Public\\Music\\a.exe",
                                            }));
}
