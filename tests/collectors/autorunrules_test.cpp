#include "collectors/persist/autorunrules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.h"

namespace {

const startLocation& machineRow(std::string_view key) {
  for (const startLocation& at : machineLocations())
    if (at.key == key) return at;
  throw std::runtime_error("no machine location " + std::string(key));
}

const startLocation& userRow(std::string_view key) {
  for (const startLocation& at : userLocations())
    if (at.key == key) return at;
  throw std::runtime_error("no user location " + std::string(key));
}

struct stored {
  std::string name, text;
  uint32_t kind = regKind::string;
};

regMap valuesOf(const std::vector<stored>& values) {
  regMap m;
  for (const stored& v : values) m[lower(v.name)] = regValue{v.name, v.text, 0, {}, v.kind};
  return m;
}

constexpr std::string_view none = "";
constexpr std::string_view winlogon = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
constexpr std::string_view windowsKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Windows";
constexpr std::string_view sessionManager = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr std::string_view lsa = "SYSTEM\\CurrentControlSet\\Control\\Lsa";

}  // namespace

TEST(JudgeLocation, OneValueAgainstItsUsualForm) {
  struct {
    const startLocation& at;
    stored value;
    bool recorded;
    std::string_view lead;
  } cases[] = {
      {machineRow(winlogon), {"Shell", "explorer.exe"}, false, none},
      {machineRow(winlogon), {"Shell", "  explorer.exe\t"}, false, none},  // judged trimmed
      {machineRow(winlogon), {"Shell", "explorer.exe, evil.exe"}, true, changedSettingTitle},
      {machineRow(winlogon), {"Userinit", "C:\\Windows\\system32\\userinit.exe,"}, false, none},
      {machineRow(winlogon), {"Userinit", "C:\\WINDOWS\\System32\\userinit.exe"}, false, none},
      {machineRow(winlogon), {"Userinit", "userinit.exe"}, false, none},
      {machineRow(winlogon), {"Userinit", "USERINIT.EXE,"}, false, none},
      {machineRow(winlogon),
       {"Userinit", "C:\\Windows\\system32\\userinit.exe,C:\\x\\evil.exe"},
       true,
       changedSettingTitle},
      {machineRow(winlogon), {"Taskman", "C:\\tools\\taskmgr2.exe"}, true, none},  // no usual form
      {machineRow(winlogon), {"VMApplet", "SystemPropertiesPerformance.exe /pagefile"}, false, none},
      {machineRow(winlogon),
       {"VMApplet", "SystemPropertiesPerformance.exe /pagefile & x.exe"},
       true,
       changedSettingTitle},
      {machineRow(winlogon), {"Shell", "   "}, false, none},  // blank: ignored, also with a usual form
      {machineRow(windowsKey), {"AppInit_DLLs", ""}, false, none},
      {machineRow(windowsKey), {"AppInit_DLLs", "C:\\x\\hook.dll"}, true, everyProgramTitle},
      {machineRow(windowsKey), {"Load", "C:\\x\\a.exe"}, true, everyProgramTitle},
      {machineRow(sessionManager), {"BootExecute", "autocheck autochk *"}, false, none},
      {machineRow(sessionManager), {"BootExecute", "autocheck autochk /q /v *"}, false, none},
      {machineRow(sessionManager),
       {"BootExecute", "autocheck autochk *; evil", regKind::multiString},
       true,
       changedSettingTitle},
      {machineRow(sessionManager), {"Execute", "x.exe"}, true, none},
      {machineRow(lsa), {"Authentication Packages", "msv1_0"}, false, none},
      {machineRow(lsa), {"Authentication Packages", "msv1_0; evilauth"}, true, changedSettingTitle},
      {machineRow(lsa),
       {"Security Packages", "kerberos; msv1_0; schannel; wdigest; tspkg; pku2u", regKind::multiString},
       false,
       none},
      {machineRow(lsa), {"Security Packages", "\"\"", regKind::multiString}, false, none},
      {machineRow(lsa),
       {"Security Packages", "kerberos; msv1_0; schannel; wdigest; tspkg; pku2u; mimilib",
        regKind::multiString},
       true,
       changedSettingTitle},
      {machineRow(lsa), {"Notification Packages", "scecli; rassfm", regKind::multiString}, false, none},
      {machineRow(lsa),
       {"Notification Packages", "scecli; pwfilter", regKind::multiString},
       true,
       changedSettingTitle},
      {userRow("Control Panel\\Desktop"),
       {"SCRNSAVE.EXE", "C:\\Windows\\system32\\Mystify.scr"},
       false,
       none},
      {userRow("Control Panel\\Desktop"), {"SCRNSAVE.EXE", "Bubbles.scr"}, false, none},
      {userRow("Control Panel\\Desktop"),
       {"SCRNSAVE.EXE", "C:\\Users\\bob\\x.scr"},
       true,
       changedSettingTitle},
      {userRow("Environment"), {"UserInitMprLogonScript", "\\\\dc\\netlogon\\a.bat"}, true, none},
      {userRow("Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon"),
       {"Shell", "explorer.exe"},
       false,
       none},
  };
  for (const auto& c : cases) {
    std::vector<locationValue> want;
    if (c.recorded) want.push_back({c.value.name, c.value.text, std::string(c.lead)});
    EXPECT_EQ(judgeLocation(c.at, valuesOf({c.value})), want)
        << c.at.key << " \\ " << c.value.name << " = " << c.value.text;
  }
}

// A key read whole gives every value in order of the lower-cased names, each under the name
// as stored and with its text untrimmed; a location with listed names reads only those.
TEST(JudgeLocation, WhichValuesAndInWhatOrder) {
  regMap run = valuesOf({{"Zeta", "z.exe"},
                         {"alpha", " a.exe "},
                         {"Beta", "b.exe"},
                         {"blank", " "},
                         {"Binary", "", regKind::binary}});
  EXPECT_EQ(
      judgeLocation(machineRow("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"), run),
      (std::vector<locationValue>{{"alpha", " a.exe ", ""}, {"Beta", "b.exe", ""}, {"Zeta", "z.exe", ""}}));

  regMap logon = valuesOf({{"AppSetup", "setup.cmd"}, {"Shell", "cmd.exe"}, {"Other", "other.exe"}});
  EXPECT_EQ(judgeLocation(machineRow(winlogon), logon),
            (std::vector<locationValue>{{"Shell", "cmd.exe", std::string(changedSettingTitle)},
                                        {"AppSetup", "setup.cmd", ""}}));

  EXPECT_EQ(judgeLocation(machineRow("SYSTEM\\CurrentControlSet\\Control\\Session Manager\\AppCertDlls"),
                          valuesOf({{"Cert", "C:\\x\\cert.dll"}})),
            (std::vector<locationValue>{{"Cert", "C:\\x\\cert.dll", std::string(everyProgramTitle)}}));
  EXPECT_TRUE(judgeLocation(machineRow(winlogon), {}).empty());
}

TEST(StartLocations, TablesInTheirReadingOrder) {
  std::vector<std::string> kinds;
  for (const startLocation& at : machineLocations()) kinds.push_back(std::string(at.kind));
  EXPECT_EQ(kinds, (std::vector<std::string>{"run key", "run key", "run key", "run key", "run key", "login",
                                             "every program", "system start", "every program",
                                             "password check", "login"}));
  kinds.clear();
  for (const startLocation& at : userLocations()) kinds.push_back(std::string(at.kind));
  EXPECT_EQ(kinds,
            (std::vector<std::string>{"run key", "run key", "run key", "login", "login", "screen saver"}));
  for (const auto* table : {&machineLocations(), &userLocations()})
    for (const startLocation& at : *table) {
      for (std::string_view name : at.values) EXPECT_EQ(lower(name), name) << at.key;
      for (const expectedValue& e : at.expected)
        EXPECT_NE(std::find(at.values.begin(), at.values.end(), e.name), at.values.end())
            << at.key << " expects " << e.name << " but does not read it";
    }
}

TEST(IsAccessibilityProgram, TheToolsOfTheLoginScreen) {
  for (const char* name : {"sethc.exe", "Utilman.exe", "OSK.EXE", "magnify.exe", "narrator.exe",
                           "displayswitch.exe", "AtBroker.exe"})
    EXPECT_TRUE(isAccessibilityProgram(name)) << name;
  for (const char* name : {"myapp.exe", "sethc.exe.bak", "xsethc.exe", "sethc", "notepad.exe"})
    EXPECT_FALSE(isAccessibilityProgram(name)) << name;
}

TEST(SortStarts, NewestFirstEqualTimesInTheirOrderUnknownTimesLast) {
  std::vector<autorun> starts = {
      {"run key", "a", "1", "", "", ""},
      {"run key", "b", "2", "", "", "2024-01-01T00:00:00Z"},
      {"login", "c", "3", "", "", "2025-06-01T10:00:00Z"},
      {"run key", "d", "4", "", "", "2024-01-01T00:00:00Z"},
      {"service", "e", "5", "", "", ""},
      {"run key", "f", "6", "", "", "2024-01-01T00:00:00Z"},
  };
  sortStarts(starts);
  std::string order;
  for (const autorun& a : starts) order += a.Name;
  EXPECT_EQ(order, "324615");
}
