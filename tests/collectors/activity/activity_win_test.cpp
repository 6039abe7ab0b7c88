#include "collectors/activity/activity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "collect/primitives.h"

namespace {

const std::string recent = "Users/bob/AppData/Roaming/Microsoft/Windows/Recent/";
const std::string chrome = "Users/bob/AppData/Local/Google/Chrome/User Data/";
const std::string firefox = "Users/bob/AppData/Roaming/Mozilla/Firefox/Profiles/";

std::vector<std::string> activityEntries(collection& c) {
  std::vector<std::string> names;
  for (const auto& [name, data] : c.packaged())
    if (name.starts_with("activity/")) names.push_back(name);
  return names;
}

}  // namespace

TEST(UserActivity, CopiesEachKindOfTraceFromItsPlaceAndNothingBeside) {
  collection c;
  c.put(recent + "report.docx.lnk", "shortcut");
  c.put(recent + "notes.txt", "not a shortcut");
  c.put(recent + "AutomaticDestinations/5f7b5f1e01b83767.automaticDestinations-ms", "jump list");
  c.put(recent + "CustomDestinations/590aee7bdd69b59b.customDestinations-ms", "jump list");
  c.put(recent + "CustomDestinations/desktop.ini", "not a jump list");
  c.put(chrome + "Default/History", "history");
  c.put(chrome + "Default/History-wal", "its log");
  c.put(chrome + "Default/Cookies", "not a history");
  c.put(chrome + "Profile 1/History", "second profile");
  c.put(chrome + "Profile 1/History-journal", "its journal");
  c.folder(chrome + "Crashpad");
  c.put(firefox + "x1y2.default-release/places.sqlite", "firefox history");
  c.put("$Recycle.Bin/S-1-5-21-1-2-3-1001/$IRL4KYI.txt", "deleted record");
  c.put("$Recycle.Bin/S-1-5-21-1-2-3-1001/$RRL4KYI.txt", "deleted content, only with -full");
  c.put("Windows/appcompat/pca/PcaAppLaunchDic.txt", "launches");
  c.put("Windows/appcompat/pca/PcaGeneralDb0.txt", "launches");
  c.put("Windows/appcompat/pca/PcaWin.txt", "not a launch list");
  c.folder("Users/alice");

  collectUserActivity(*c.s, {{{"VM\\bob", c.at("Users/bob"), ""}, {"alice", c.at("Users/alice"), ""}},
                             {c.at("")},
                             c.at("Windows"),
                             "",
                             "",
                             {}});

  EXPECT_EQ(c.notes(), std::vector<std::string>{});
  EXPECT_EQ(c.s->notes().found,
            "1 shortcuts, 2 jump lists, 3 browser histories, 1 deleted files, 2 launch lists");
  // The recycle bin of drive "C:\" goes under "C".
  std::string drive = c.at("").substr(0, 1);
  EXPECT_EQ(activityEntries(c),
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
