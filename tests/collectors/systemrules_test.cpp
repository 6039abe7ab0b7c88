#include "collectors/host/systemrules.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "kit/regvalues.h"

namespace {

std::chrono::system_clock::time_point may2024() {
  return std::chrono::sys_days{std::chrono::year{2024} / 5 / 1} + std::chrono::hours(10) +
         std::chrono::minutes(11) + std::chrono::seconds(12);
}

}  // namespace

TEST(UninstallEntry, TakesTheEntryWithItsDateOrTheKeyTime) {
  EXPECT_FALSE(uninstallEntry(valuesOf({textValue("displayversion", "1.0")}), may2024()));
  EXPECT_FALSE(uninstallEntry(valuesOf({textValue("displayname", "")}), may2024()));

  auto anydesk = uninstallEntry(
      valuesOf({textValue("displayname", "AnyDesk"), textValue("displayversion", "8.0.9"),
                textValue("publisher", "AnyDesk Software GmbH"), textValue("installdate", "20240501"),
                textValue("installsource", "C:\\Downloads\\")}),
      may2024());
  ASSERT_TRUE(anydesk);
  EXPECT_EQ(
      nlohmann::ordered_json(*anydesk).dump(),
      R"({"Name":"AnyDesk","Version":"8.0.9","Publisher":"AnyDesk Software GmbH","Installed":"20240501",)"
      R"("Source":"C:\\Downloads\\"})");

  auto undated = uninstallEntry(valuesOf({textValue("displayname", "7-Zip")}), may2024());
  ASSERT_TRUE(undated);
  EXPECT_EQ(undated->Installed, "2024-05-01T10:11:12Z");
  EXPECT_EQ(nlohmann::ordered_json(*undated).dump(),
            R"({"Name":"7-Zip","Version":"","Publisher":"","Installed":"2024-05-01T10:11:12Z","Source":""})");
}

TEST(RemoteControlFindings, NamesEachRemoteControlProductWithItsVersionAndDate) {
  std::vector<program> programs = {{"AnyDesk", "8.0.9", "", "20240501", ""},
                                   {"Mozilla Firefox", "126.0", "", "20240502", ""},
                                   {"TeamViewer Host", "15.5", "", "2024-05-01T10:11:12Z", ""},
                                   {"Remote Utilities - Host", "7.2", "", "", ""}};
  auto found = remoteControlFindings(programs);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].evidence, "AnyDesk 8.0.9, installed 20240501");
  EXPECT_EQ(found[1].evidence, "TeamViewer Host 15.5, installed 2024-05-01T10:11:12Z");
  EXPECT_EQ(found[2].evidence, "Remote Utilities - Host 7.2, installed ");
  EXPECT_EQ(found[0].file, "system/programs.jsonl");
  EXPECT_EQ(found[0].level, "medium");
}

TEST(SettingFindings, RaiseEachSettingOnlyAtItsWeakValue) {
  struct {
    const char* what;
    regMap wdigest, lsa, policies;
    std::vector<std::string> titles;
  } cases[] = {
      {"all missing", {}, {}, {}, {}},
      {"all safe",
       valuesOf({numberValue("uselogoncredential", 0)}),
       valuesOf({numberValue("disablerestrictedadmin", 1)}),
       valuesOf({numberValue("enablelua", 1)}),
       {}},
      {"all weak",
       valuesOf({numberValue("uselogoncredential", 1)}),
       valuesOf({numberValue("disablerestrictedadmin", 0)}),
       valuesOf({numberValue("enablelua", 0)}),
       {"Windows keeps passwords readable in memory", "Remote desktop accepts password hashes",
        "User Account Control is off"}},
      {"a QWORD counts like a DWORD",
       valuesOf({numberValue("uselogoncredential", 1, regKind::qword)}),
       {},
       {},
       {"Windows keeps passwords readable in memory"}},
      {"a text value counts as 0",
       {},
       {},
       valuesOf({textValue("enablelua", "1")}),
       {"User Account Control is off"}},
      {"a text 1 turns nothing on", valuesOf({textValue("uselogoncredential", "1")}), {}, {}, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> titles;
    for (const auto& f : settingFindings(c.wdigest, c.lsa, c.policies)) titles.push_back(f.title);
    EXPECT_EQ(titles, c.titles) << c.what;
  }
}
