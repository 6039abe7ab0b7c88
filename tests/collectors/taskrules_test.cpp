#include "collectors/persist/taskrules.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

std::string named(const std::string& sid) { return "name of " + sid; }

}  // namespace

TEST(TaskRules, MicrosoftTasksAreThoseBelowTheMicrosoftFolder) {
  struct {
    const char* name;
    bool microsoft;
  } cases[] = {
      {"Microsoft\\Windows\\Defrag\\ScheduledDefrag", true},
      {"MICROSOFT\\x", true},
      {"Microsoft\\", true},
      {"Microsoft", false},
      {"MicrosoftEdgeUpdateTaskMachineCore", false},
      {"Updater", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(microsoftTask(c.name), c.microsoft) << c.name;
}

TEST(TaskRules, TheUserIsTheLastPrincipalsWithSIDsNamed) {
  struct {
    std::vector<taskPrincipal> principals;
    const char* user;
  } cases[] = {
      {{}, ""},
      {{{"S-1-5-18", ""}}, "name of S-1-5-18"},
      {{{"", "S-1-5-32-545"}}, "name of S-1-5-32-545"},
      {{{"bob", "Users"}}, "bob"},
      {{{"bob", ""}, {"", "Users"}}, "Users"},
      {{{"bob", ""}, {"", ""}}, ""},
      {{{"S-1", ""}}, "S-1"},
      {{{"s-1-5-18", ""}}, "s-1-5-18"},
  };
  for (const auto& c : cases) EXPECT_EQ(taskUser(c.principals, named), c.user);
}

TEST(TaskRules, OneRowPerActionProgramsThenCOM) {
  taskXML t;
  t.author = "bob";
  t.enabled = "False";  // only the exact "false" turns a task off
  t.execs = {{"  C:\\Users\\bob\\AppData\\Local\\upd.exe", "/silent "}, {"cmd.exe", ""}, {"", "  "}};
  t.coms = {{"{A6BA00FE}", "<x/>"}};
  auto rows = taskRows("Updater", t, "bob", "2024-05-01T10:11:12Z");
  std::vector<std::string> lines;
  for (const taskRow& r : rows) lines.push_back(nlohmann::ordered_json(r).dump());
  EXPECT_EQ(
      lines,
      (std::vector<std::string>{
          R"({"name":"Updater","command":"C:\\Users\\bob\\AppData\\Local\\upd.exe /silent","user":"bob","author":"bob","enabled":true,"modified":"2024-05-01T10:11:12Z"})",
          R"({"name":"Updater","command":"cmd.exe","user":"bob","author":"bob","enabled":true,"modified":"2024-05-01T10:11:12Z"})",
          R"({"name":"Updater","command":"","user":"bob","author":"bob","enabled":true,"modified":"2024-05-01T10:11:12Z"})",
          R"({"name":"Updater","command":"COM class {A6BA00FE} <x/>","user":"bob","author":"bob","enabled":true,"modified":"2024-05-01T10:11:12Z"})",
      }));

  t.enabled = "false";
  EXPECT_FALSE(taskRows("Updater", t, "", "")[0].Enabled);
}

TEST(TaskRules, ProgramCommandsAreCutButCOMDataIsNot) {
  taskXML t;
  t.execs = {{"a.exe", std::string(3000, 'x')}};
  t.coms = {{"{C}", std::string(3000, 'y')}};
  auto rows = taskRows("T", t, "", "");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Command, "a.exe " + std::string(1994, 'x') + "\u2026");
  EXPECT_EQ(rows[1].Command.size(), 3000u + 14);
}

TEST(TaskRules, RecentStartsAreThoseSinceTheWindowWithACommandAndNoServiceOrDriver) {
  std::vector<autorun> starts = {
      {"run key", "HKLM\\Run", "a", "a.exe", "", "2024-05-02T00:00:00Z"},
      {"service", "HKLM\\Services", "s", "s.exe", "", "2024-05-03T00:00:00Z"},
      {"driver", "HKLM\\Services", "d", "d.sys", "", "2024-05-03T00:00:00Z"},
      {"run key", "HKLM\\Run", "empty", "", "", "2024-05-03T00:00:00Z"},
      {"login", "HKLM\\Winlogon", "old", "old.exe", "", "2024-04-30T23:59:59Z"},
      {"run key", "HKLM\\Run", "untimed", "u.exe", "", ""},
      {"scheduled task", "Tasks", "Updater", "upd.exe /silent", "bob", "2024-05-01T00:00:00Z"},
  };
  EXPECT_EQ(recentStarts(starts, "2024-05-01T00:00:00Z"),
            (std::vector<std::string>{"2024-05-02T00:00:00Z run key a: a.exe",
                                      "2024-05-01T00:00:00Z scheduled task Updater: upd.exe /silent"}));
}
