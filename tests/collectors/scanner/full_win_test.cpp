#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "collect/primitives.h"
#include "collectors/scanner/full.h"
#include "collectors/scanner/fullsources.h"
#include "helpers/helperprogram.h"
#include "kit/plant.h"
#include "kit/testpaths.h"
#include "sys/syserror.h"
#include "sys/volume.h"

namespace {

// The entries of the package's folder that the step may have left: its scratch folders.
std::vector<std::string> leftBehind(const collection& c) {
  std::vector<std::string> left;
  auto names = listFolder(c.out.path());
  EXPECT_TRUE(names.has_value());
  for (const std::string& name : names.value_or(std::vector<std::string>{}))
    if (name.starts_with(".registry-")) left.push_back(name);
  return left;
}

}  // namespace

// Wine's reg refuses to save a hive and Wine has no esentutl: each hive is noted, the files
// are copied directly, a file that another program locks is noted as in use, and the
// scratch folder is gone.
TEST(StepFull, WithToolsThatFailItNotesTheHivesAndCopiesFilesDirectly) {
  collection c;
  std::string amcache = c.put("Windows/AppCompat/Programs/Amcache.hve", "inventory");
  std::string locked = c.at("Users/bob/NTUSER.DAT");
  c.folder("Users/bob");
  helperRun holder("holdlocked", {locked, "60000"});
  ASSERT_TRUE(holder.started());
  ASSERT_EQ(holder.readLine(), "ready");

  collectFull(*c.s, {{{"Amcache.hve", amcache},
                      {"NTUSER-bob.DAT", locked},
                      {"SRUDB.dat", c.at("Windows/System32/sru/SRUDB.dat")}}});

  std::string why = systemError("open", locked, ERROR_SHARING_VIOLATION).msg;
  EXPECT_EQ(c.notes(),
            (std::vector<std::string>{"SYSTEM: exit status 1", "SOFTWARE: exit status 1", locked + ": " + why,
                                      "NTUSER-bob.DAT is in use and could not be copied"}));
  EXPECT_EQ(leftBehind(c), std::vector<std::string>{});
  auto entries = c.packaged();
  EXPECT_EQ(entries, (std::map<std::string, std::string>{{"registry/Amcache.hve", "inventory"}}));
}

// Where the tools work, what they wrote into the scratch folder goes into the package, in
// the order of the hives and then of the names, and the folder is gone afterwards.
TEST(StepFull, TakesWhatTheToolsWroteBesideThePackage) {
  systemCopy tool("hivetool");
  ASSERT_TRUE(tool.copied());
  collection c;
  fullPlaces at{{{"Amcache.hve", c.put("Amcache.hve", "inventory")},
                 {"NTUSER-bob.DAT", c.put("bob/NTUSER.DAT", "bob's hive")},
                 {"NTUSER-alice.DAT", c.at("alice/NTUSER.DAT")},  // a profile without its hive
                 {"SRUDB.dat", c.put("SRUDB.dat", "usage")}},
                tool.name(),
                tool.name()};
  collectFull(*c.s, at);

  EXPECT_EQ(c.notes(), std::vector<std::string>{});
  EXPECT_EQ(c.entryNames(),
            (std::vector<std::string>{"registry/SYSTEM", "registry/SOFTWARE", "registry/Amcache.hve",
                                      "registry/NTUSER-bob.DAT", "registry/SRUDB.dat"}));
  for (const item& i : c.r->b->items()) {
    EXPECT_EQ(i.Source.find(c.out.path() + "\\.registry-"), 0u) << i.Source;
  }
  EXPECT_EQ(leftBehind(c), std::vector<std::string>{});
  auto entries = c.packaged();
  EXPECT_EQ(entries["registry/SYSTEM"], "hive HKLM\\SYSTEM");
  EXPECT_EQ(entries["registry/SOFTWARE"], "hive HKLM\\SOFTWARE");
  EXPECT_EQ(entries["registry/NTUSER-bob.DAT"], "bob's hive");
  EXPECT_EQ(entries["registry/SRUDB.dat"], "usage");
}

TEST(StepFull, AStoppedStepCopiesNothingAndStillRemovesItsFolder) {
  systemCopy tool("hivetool");
  ASSERT_TRUE(tool.copied());
  collection c;
  c.s->stop.request_stop();
  collectFull(*c.s, {{{"Amcache.hve", c.put("Amcache.hve", "inventory")}}, tool.name(), tool.name()});
  EXPECT_EQ(c.notes(), (std::vector<std::string>{"SYSTEM: stopped", "SOFTWARE: stopped"}));
  EXPECT_EQ(c.entryNames(), std::vector<std::string>{});
  EXPECT_EQ(leftBehind(c), std::vector<std::string>{});
}

// Under Wine the prefix's raw C: device is the NTFS test volume (tests/access/link-volume.sh):
// every file it has is read from it, equal to icat's copy, and the tools that would fail
// here are never asked; a profile on another volume is left to them.
TEST(StepFull, ReadsTheFilesFromTheVolumeFirst) {
  collection c;
  windowsPlace at =
      placeFrom([](const std::string& name) { return name == "SystemRoot" ? "C:\\Windows" : ""; });
  std::vector<profile> users = {{"PC\\bob", "C:\\Users\\bob", "S-1-5-21-1-1001"}};
  fullPlaces places{
      fullSources(at, users), "reg", "esentutl", {rawRegistrySources(at, users), "\\\\.\\C:", openVolume}};
  places.sources["NTUSER-eve.DAT"] = c.put("eve/NTUSER.DAT", "eve's hive");
  collectFull(*c.s, places);

  EXPECT_EQ(c.notes(), std::vector<std::string>{});
  EXPECT_EQ(leftBehind(c), std::vector<std::string>{});
  auto entries = c.packaged();
  std::string references = std::string("Z:") + QUILLMOR_TESTS_FOLDER + "/../build/ntfs-images/registry/";
  for (const char* name : {"SYSTEM", "SYSTEM.LOG1", "SOFTWARE", "SAM", "Amcache.hve", "SRUDB.dat",
                           "NTUSER-bob.DAT", "UsrClass-bob.dat"}) {
    auto reference = readWhole(references + name);
    std::string want(reinterpret_cast<const char*>(reference.data()), reference.size());
    EXPECT_FALSE(want.empty()) << name;
    EXPECT_TRUE(entries[std::string("registry/") + name] == want) << name;
  }
  EXPECT_EQ(entries["registry/NTUSER-eve.DAT"], "eve's hive");
  EXPECT_EQ(entries.count("registry/SYSTEM.LOG"), 0u);
}
