#include "collectors/traces/userhives.h"

#include <gtest/gtest.h>

#include "collectors/traces/tracerules.h"
#include "kit/scratch.h"
#include "kit/testhive.h"
#include "kit/testpaths.h"

namespace {

const std::string hives = std::string(QUILLMOR_TESTS_FOLDER) + "/collectors/data/hives/";

std::string fileText(const std::string& path) {
  auto b = readWhole(path);
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// The hive hivexregedit makes of the .reg file now, or where it cannot run the one it made
// when the fixture was committed; both are read, so the committed one cannot fall behind.
std::vector<std::vector<std::byte>> hivesOf(const std::string& name) {
  std::vector<std::vector<std::byte>> out = {readWhole(hives + name + ".hive")};
  if (auto made = hiveFromReg(fileText(hives + name + ".reg"))) out.push_back(std::move(*made));
  return out;
}

std::string said(const std::vector<started>& records) {
  std::string all;
  for (auto& r : records)
    all +=
        r.Source + " | " + r.Path + " | " + r.Time + " | " + r.User + " | " + std::to_string(r.Count) + "\n";
  return all;
}

}  // namespace

TEST(UserHives, UserAssistCountsAndTimesOfEveryCountKey) {
  for (const auto& hive : hivesOf("userassist")) {
    std::vector<std::string> notes;
    auto got = userAssistFromHive(hive, {}, "alice", notes);
    EXPECT_EQ(said(got),
              "started from the desktop | C:\\Windows\\System32\\cmd.exe | 2022-02-12T15:01:44Z | alice | 7\n"
              "started from the desktop | Microsoft.Windows.Explorer | 2023-05-06T07:08:09Z | alice | 2\n"
              "started from the desktop | {0139D44E-6AFE-49F2-8690-3DAFCAE6FFB8}\\Accessories\\Paint.lnk | "
              "2023-05-06T07:08:09Z | alice | 3\n");
    EXPECT_TRUE(notes.empty());
  }
}

TEST(UserHives, BackgroundActivityOfTheCurrentControlSetInBothPlaces) {
  for (const auto& hive : hivesOf("bam")) {
    std::vector<std::string> notes;
    auto got = activityFromHive(hive, {}, notes);
    EXPECT_EQ(said(got),
              "background activity | \\Device\\HarddiskVolume2\\Windows\\System32\\cmd.exe | "
              "2022-02-12T15:01:44Z | "
              "S-1-5-21-1-2-3-1001 | 0\n"
              "background activity | \\Device\\HarddiskVolume3\\Tools\\old.exe | 2023-05-06T07:08:09Z | "
              "S-1-5-21-1-2-3-1002 | 0\n");
    EXPECT_TRUE(notes.empty());
  }
}

// regripper's plugins read the same hives: every program they list with a time is ours too.
TEST(UserHives, RegripperListsTheSamePrograms) {
  auto assist = toolOutput("regripper -r '" + hives + "userassist.hive' -p userassist");
  auto activity = toolOutput("regripper -r '" + hives + "bam.hive' -p bam");
  if (!assist || !activity) GTEST_SKIP() << "regripper is not installed here";
  std::vector<std::string> notes;
  for (auto& r : userAssistFromHive(readWhole(hives + "userassist.hive"), {}, "u", notes))
    EXPECT_NE(assist->find(r.Path + " (" + std::to_string(r.Count) + ")"), std::string::npos) << r.Path;
  auto bam = activityFromHive(readWhole(hives + "bam.hive"), {}, notes);
  ASSERT_FALSE(bam.empty());
  EXPECT_NE(activity->find("2022-02-12 15:01:44Z - " + bam[0].Path), std::string::npos) << *activity;
}

TEST(UserHives, NotAHiveGivesANoteAndNothing) {
  std::vector<std::byte> junk(9000, std::byte{'x'});
  std::vector<std::string> notes;
  EXPECT_TRUE(userAssistFromHive(junk, {}, "u", notes).empty());
  EXPECT_TRUE(activityFromHive(junk, {}, notes).empty());
  ASSERT_EQ(notes.size(), 4u);  // each: no base block to apply logs to, and not a hive
  EXPECT_NE(notes[1].find("NTUSER.DAT of u: "), std::string::npos) << notes[1];
}
