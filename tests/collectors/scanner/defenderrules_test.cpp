#include "collectors/scanner/defenderrules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/regvalues.h"

namespace {

windowsPlace machine() {
  return placeFrom([](const std::string& name) { return name == "SystemRoot" ? "C:\\Windows" : ""; });
}

}  // namespace

TEST(ExclusionLevel, GradesByWhereMalwareCouldLieOrWhatItCouldRun) {
  struct {
    const char* kind;
    const char* item;
    const char* level;
  } cases[] = {
      {"Paths", "C:\\Users\\Bob\\AppData\\Local\\Temp", "high"},
      {"Paths", "C:\\Users\\Bob\\AppData\\Roaming\\Tool", "high"},  // a user's own folder
      {"Paths", "C:\\Users\\Public", "high"},
      {"Paths", "C:\\Windows\\Temp", "high"},
      {"Paths", "c:\\", "high"},
      {"Paths", "C:\\", "high"},
      {"Paths", "c:", "high"},
      {"Paths", "D:\\", "medium"},  // another drive than the system's
      {"Paths", "C:\\Program Files\\Backup", "medium"},
      {"Paths", "C:\\Windows\\System32\\WindowsPowerShell\\v1.0", "high"},
      {"Processes", "powershell.exe", "high"},
      {"Processes", "C:\\Tools\\PowerShell_ISE.exe", "high"},
      {"Processes", "sqlservr.exe", "medium"},
      {"Extensions", ".exe", "high"},
      {"Extensions", "ps1", "high"},
      {"Extensions", ".DLL", "high"},
      {"Extensions", "bat", "high"},
      {"Extensions", ".log", "medium"},
      {"Extensions", "..exe", "medium"},
      {"Extensions", ".exe ", "medium"},
      {"Extensions", "exe.bak", "medium"},
      {"Paths", ".exe", "medium"},  // an ending counts only as an extension exclusion
      {"IpAddresses", "10.0.0.5", "medium"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(exclusionLevel(c.kind, c.item, machine()), c.level) << c.kind << ": " << c.item;
}

TEST(ExclusionLevel, TheSystemDriveIsTheOneOfTheWindowsFolder) {
  windowsPlace onD = placeFrom([](const std::string& name) { return name == "SystemRoot" ? "D:\\WIN" : ""; });
  EXPECT_EQ(exclusionLevel("Paths", "d:\\", onD), "high");
  EXPECT_EQ(exclusionLevel("Paths", "D:\\WIN\\Temp", onD), "high");
  EXPECT_EQ(exclusionLevel("Paths", "C:\\Windows\\Temp", onD), "medium");
  EXPECT_EQ(exclusionLevel("Paths", "c:", onD), "high");  // "c:" is always the whole drive C
}

TEST(SwitchedOff, OnlyTheNumberOneOfEitherSwitchCounts) {
  struct {
    const char* what;
    regMap settings, realTime;
    bool off;
  } cases[] = {
      {"nothing set", {}, {}, false},
      {"scanner off", valuesOf({numberValue("DisableAntiSpyware", 1)}), {}, true},
      {"real-time off", {}, valuesOf({numberValue("DisableRealtimeMonitoring", 1)}), true},
      {"both on", valuesOf({numberValue("DisableAntiSpyware", 0)}),
       valuesOf({numberValue("DisableRealtimeMonitoring", 0)}), false},
      {"scanner on, real-time off", valuesOf({numberValue("DisableAntiSpyware", 0)}),
       valuesOf({numberValue("disablerealtimemonitoring", 1)}), true},
      {"a 64-bit one", valuesOf({numberValue("DisableAntiSpyware", 1, regKind::qword)}), {}, true},
      {"two is not one", valuesOf({numberValue("DisableAntiSpyware", 2)}), {}, false},
      {"text is no number", valuesOf({textValue("DisableAntiSpyware", "1")}),
       valuesOf({textValue("DisableRealtimeMonitoring", "1")}), false},
      {"real-time switch in the wrong key",
       valuesOf({numberValue("DisableRealtimeMonitoring", 1)}),
       {},
       false},
  };
  for (const auto& c : cases) EXPECT_EQ(switchedOff(c.settings, c.realTime), c.off) << c.what;
}

TEST(SupportLogs, TakesTheScannersLogsWhileTheirFullSizesFitTheBudget) {
  constexpr int64_t MiB = 1 << 20;
  struct file {
    const char* name;
    int64_t size;
    bool taken;
  };
  struct {
    const char* what;
    std::vector<file> files;
  } cases[] = {
      {"a large one is taken whole in the budget, then nothing fits",
       {{"MPLog-1.log", 50 * MiB, true}, {"MPLog-2.log", 30 * MiB, true}, {"MPLog-3.log", 10 * MiB, false}}},
      {"a later, smaller one still fits",
       {{"MPLog-1.log", 70 * MiB, true},
        {"MPLog-2.log", 20 * MiB, false},
        {"MPLog-3.log", 10 * MiB, true},
        {"MPLog-4.log", 0, true}}},
      {"one larger than the whole budget",
       {{"MPLog-1.log", 80 * MiB + 1, false}, {"MPLog-2.log", 80 * MiB, true}}},
      {"by the beginning of the name, in any case",
       {{"mplog.bak", 1, true},
        {"MpDetection-20240501.log", 1, true},
        {"MPDETECTION", 1, true},
        {"MpCmdRun.log", 1, false},
        {"old-MPLog.log", 1, false},
        {"MpWppTracing.bin", 1, false}}},
      {"other files use no budget", {{"MpSupport.cab", 100 * MiB, false}, {"MPLog-1.log", 80 * MiB, true}}},
  };
  for (const auto& c : cases) {
    supportLogs logs;
    for (const file& f : c.files) EXPECT_EQ(logs.take(f.name, f.size), f.taken) << c.what << ": " << f.name;
  }
}
