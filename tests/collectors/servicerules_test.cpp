#include "collectors/persist/servicerules.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/text.h"
#include "kit/regvalues.h"

namespace {

using namespace std::chrono;
using list = std::vector<std::string>;

const system_clock::time_point since = sys_days{year{2024} / 5 / 1} + hours(10) + minutes(11) + seconds(12);
const system_clock::time_point before = since - days(10);
const system_clock::time_point after = since + days(1);
const serviceMachine machine{"C:\\Windows", "C:\\", since};

serviceStart service(std::string image, std::string library = "", std::string kind = "service",
                     std::string failure = "") {
  serviceStart s;
  s.kind = std::move(kind);
  s.image = std::move(image);
  s.library = std::move(library);
  s.command = s.image + (s.library.empty() ? "" : " [" + s.library + "]");
  s.failure = std::move(failure);
  return s;
}

}  // namespace

TEST(ServiceOf, ImageLibraryKindAndTheRest) {
  struct {
    std::string what;
    regMap key, parameters;
    std::string kind, command, library, user, failure;  // kind "" when nothing is recorded
  } cases[] = {
      {"an image of a service",
       valuesOf({textValue("ImagePath", "C:\\a.exe"), numberValue("Type", 16)}),
       {},
       "service",
       "C:\\a.exe"},
      {"svchost with the library in Parameters",
       valuesOf({textValue("ImagePath", "%SystemRoot%\\System32\\svchost.exe -k netsvcs -p"),
                 numberValue("Type", 32)}),
       valuesOf({textValue("ServiceDll", "%SystemRoot%\\System32\\wuaueng.dll")}), "service",
       "%SystemRoot%\\System32\\svchost.exe -k netsvcs -p [%SystemRoot%\\System32\\wuaueng.dll]",
       "%SystemRoot%\\System32\\wuaueng.dll"},
      {"the library in the key itself",
       valuesOf({textValue("ImagePath", "svchost.exe -k x"), textValue("ServiceDll", "key.dll"),
                 numberValue("Type", 32)}),
       {},
       "service",
       "svchost.exe -k x [key.dll]",
       "key.dll"},
      {"Parameters wins over the key",
       valuesOf({textValue("ImagePath", "svchost.exe"), textValue("ServiceDll", "key.dll"),
                 numberValue("Type", 32)}),
       valuesOf({textValue("ServiceDll", "parameters.dll")}), "service", "svchost.exe [parameters.dll]",
       "parameters.dll"},
      {"an empty library in Parameters falls back to the key",
       valuesOf({textValue("ImagePath", "svchost.exe"), textValue("ServiceDll", "key.dll"),
                 numberValue("Type", 32)}),
       valuesOf({textValue("ServiceDll", "")}), "service", "svchost.exe [key.dll]", "key.dll"},
      {"a library alone", valuesOf({numberValue("Type", 32)}), valuesOf({textValue("ServiceDll", "x.dll")}),
       "service", " [x.dll]", "x.dll"},
      {"neither image nor library",
       valuesOf({numberValue("Type", 16), textValue("ObjectName", "LocalSystem")}),
       {},
       ""},
      {"no Type is a driver",
       valuesOf({textValue("ImagePath", "\\SystemRoot\\x.sys")}),
       {},
       "driver",
       "\\SystemRoot\\x.sys"},
      {"Type 2 is a driver",
       valuesOf({textValue("ImagePath", "x.sys"), numberValue("Type", 2)}),
       {},
       "driver",
       "x.sys"},
      {"Type 4 is a service",
       valuesOf({textValue("ImagePath", "x.exe"), numberValue("Type", 4)}),
       {},
       "service",
       "x.exe"},
      {"account and failure command",
       valuesOf({textValue("ImagePath", "x.exe"), numberValue("Type", 16),
                 textValue("ObjectName", "NT AUTHORITY\\LocalService"),
                 textValue("FailureCommand", "y.exe")}),
       {},
       "service",
       "x.exe",
       "",
       "NT AUTHORITY\\LocalService",
       "y.exe"},
  };
  for (const auto& c : cases) {
    auto got = serviceOf(c.key, c.parameters);
    if (c.kind.empty()) {
      EXPECT_FALSE(got) << c.what;
      continue;
    }
    ASSERT_TRUE(got) << c.what;
    EXPECT_EQ(got->kind, c.kind) << c.what;
    EXPECT_EQ(got->command, c.command) << c.what;
    EXPECT_EQ(got->library, c.library) << c.what;
    EXPECT_EQ(got->user, c.user) << c.what;
    EXPECT_EQ(got->failure, c.failure) << c.what;
  }
}

TEST(ServiceRecord, NamesTheKeyCutsTheCommandAndLeavesOutAnEmptyUser) {
  auto record = serviceRecord(service("C:\\a.exe " + std::string(2100, 'x')), "Agent",
                              "HKLM\\SYSTEM\\CurrentControlSet\\Services", after);
  nlohmann::ordered_json j = record;
  EXPECT_EQ(j["kind"], "service");
  EXPECT_EQ(j["where"], "HKLM\\SYSTEM\\CurrentControlSet\\Services");
  EXPECT_EQ(j["name"], "Agent");
  EXPECT_EQ(codePoints(j["command"].get<std::string>()), 2001u);
  EXPECT_TRUE(endsWith(j["command"].get<std::string>(), "x…"));
  EXPECT_FALSE(j.contains("user"));
  EXPECT_EQ(j["modified"], "2024-05-02T10:11:12Z");
}

TEST(JudgeService, TheFirstRuleThatHoldsGivesTheOneLead) {
  struct {
    std::string what;
    serviceStart start;
    std::string program;
    system_clock::time_point changed;
    std::string lead;  // "level | title | sample name", "" for none
  } cases[] = {
      {"svchost with a Windows library",
       service("%SystemRoot%\\System32\\svchost.exe -k netsvcs -p", "%SystemRoot%\\System32\\wuaueng.dll"),
       "c:\\windows\\system32\\wuaueng.dll", after, ""},
      {"a driver without a drive path", service("\\SystemRoot\\System32\\drivers\\x.sys", "", "driver"), "",
       after, ""},
      {"a public folder", service("C:\\Users\\Public\\svc.exe"), "c:\\users\\public\\svc.exe", before,
       "high | Service or driver from a folder that normal users can write to | service-svc.exe"},
      {"a driver in a user's folder", service("C:\\Users\\bob\\AppData\\Roaming\\k.sys", "", "driver"),
       "c:\\users\\bob\\appdata\\roaming\\k.sys", before,
       "high | Service or driver from a folder that normal users can write to | service-k.sys"},
      {"the command interpreter, however old", service("%COMSPEC% /c echo x > \\\\.\\pipe\\y"), "", before,
       "medium | Service that looks like a remote execution tool | "},
      {"cmd.exe by its full path", service("C:\\Windows\\System32\\cmd.exe /c start x"),
       "c:\\windows\\system32\\cmd.exe", before,
       "medium | Service that looks like a remote execution tool | "},
      {"eight letters in the Windows folder, old", service("C:\\Windows\\ABCDEFGH.exe"),
       "c:\\windows\\abcdefgh.exe", before, ""},
      {"eight letters in the Windows folder, recent", service("C:\\Windows\\ABCDEFGH.exe"),
       "c:\\windows\\abcdefgh.exe", after, "medium | Service that looks like a remote execution tool | "},
      {"quoted, with the variable", service("\"%SystemRoot%\\XyZabcDe.exe\""), "c:\\windows\\xyzabcde.exe",
       after, "medium | Service that looks like a remote execution tool | "},
      {"nine letters", service("C:\\Windows\\ABCDEFGHI.exe"), "c:\\windows\\abcdefghi.exe", after, ""},
      {"PsExec's service", service("%SystemRoot%\\PSEXESVC.exe"), "c:\\windows\\psexesvc.exe", after,
       "medium | Service that looks like a remote execution tool | "},
      {"the local administrative share", service("\\\\127.0.0.1\\ADMIN$\\x.exe"), "", after,
       "medium | Service that looks like a remote execution tool | "},
      {"another drive, recent", service("D:\\tools\\agent.exe"), "d:\\tools\\agent.exe", after,
       "medium | Recent service from an unusual folder | "},
      {"another drive, old", service("D:\\tools\\agent.exe"), "d:\\tools\\agent.exe", before, ""},
      {"another drive, a driver", service("D:\\tools\\agent.sys", "", "driver"), "d:\\tools\\agent.sys",
       after, ""},
      {"the 32-bit programs folder", service("C:\\Program Files (x86)\\Agent\\agent.exe"),
       "c:\\program files (x86)\\agent\\agent.exe", after, ""},
      {"a failure command",
       service("C:\\Windows\\System32\\svc.exe", "", "service", "powershell -enc SQBFAFgAIAAo"),
       "c:\\windows\\system32\\svc.exe", before, "high | Service that runs an encoded PowerShell command | "},
      {"a bad command before its folder", service("C:\\Users\\Public\\x.exe vssadmin delete shadows /all"),
       "c:\\users\\public\\x.exe", after, "high | Service that deletes backups or turns recovery off | "},
      {"a changed time equal to since is not recent", service("D:\\tools\\agent.exe"), "d:\\tools\\agent.exe",
       since, ""},
  };
  for (const auto& c : cases) {
    auto got = judgeService("Svc", c.start, c.program, c.changed, machine);
    EXPECT_EQ(got ? got->level + " | " + got->title + " | " + got->sampleName : "", c.lead) << c.what;
  }
}

TEST(JudgeService, EvidenceNamesServiceCommandAndTime) {
  auto got = judgeService("Svc", service("C:\\Users\\Public\\svc.exe", "C:\\Users\\Public\\x.dll"),
                          "c:\\users\\public\\x.dll", after, machine);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->evidence,
            "Svc (C:\\Users\\Public\\svc.exe [C:\\Users\\Public\\x.dll]), changed 2024-05-02T10:11:12Z");
  EXPECT_EQ(got->why,
            "Anyone who can replace that file gets full rights, and malware installs itself like this.");
  EXPECT_EQ(got->sampleName, "service-x.dll");

  got = judgeService("Svc", service("%COMSPEC% /c x"), "", {}, machine);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->evidence, "Svc (%COMSPEC% /c x), changed ");
}

// The walk asks before every key, so a stop ends it between two keys and keeps what was
// recorded; keys without a program are not counted.
TEST(WalkServices, StopsBeforeAnyKeyOnceToldAndCountsOnlyRecords) {
  std::vector<regSubkey> keys = {{"A", u"A", {}}, {"B", u"B", {}}, {"C", u"C", {}}, {"D", u"D", {}}};
  struct {
    std::string what;
    int stopAfter;  // keys handed over before the stop
    list handed;
    int counted;
  } cases[] = {
      {"never stopped", 99, {"A", "B", "C", "D"}, 3},
      {"stopped from the start", 0, {}, 0},
      {"stopped after two", 2, {"A", "B"}, 1},
  };
  for (const auto& c : cases) {
    list handed;
    int counted = walkServices(
        keys, [&] { return static_cast<int>(handed.size()) >= c.stopAfter; },
        [&](const regSubkey& k) {
          handed.push_back(k.name);
          return k.name != "B";
        });
    EXPECT_EQ(handed, c.handed) << c.what;
    EXPECT_EQ(counted, c.counted) << c.what;
  }
}

TEST(ConsumerValues, TheProgramsOfConsumerLines) {
  const std::string listing =
      "== __EventFilter\r\n\r\nQuery          : SELECT * FROM __InstanceModificationEvent\r\n"
      "== __EventConsumer\r\n\r\n"
      "CommandLineTemplate : C:\\x\\y.exe -run \r\n"
      "ExecutablePath      :   C:\\x\\y.exe\r\n"
      "Name                : Updater\r\n"
      "ScriptText          : Set o = CreateObject(\"WScript.Shell\")\r\n"
      "ScriptFileName:c:\\s.vbs\n"
      "  CommandLineTemplate : indented, not a listing line\r\n"
      "MyCommandLineTemplate : not this one\r\n"
      "commandlinetemplate : nor this\r\n";
  EXPECT_EQ(consumerValues(listing), (list{"C:\\x\\y.exe -run", "C:\\x\\y.exe",
                                           "Set o = CreateObject(\"WScript.Shell\")", "c:\\s.vbs"}));
  EXPECT_EQ(consumerValues(""), list{});
  EXPECT_EQ(consumerValues("== __EventConsumer\r\n"), list{});
}

TEST(ConsumerValues, KeepsTheFirstFifty) {
  std::string listing;
  for (int i = 0; i < 70; ++i) listing += strf("ExecutablePath : C:\\p\\%02d.exe\r\n", i);
  auto values = consumerValues(listing);
  ASSERT_EQ(values.size(), 50u);
  EXPECT_EQ(values.front(), "C:\\p\\00.exe");
  EXPECT_EQ(values.back(), "C:\\p\\49.exe");
}

TEST(StartFolderList, AllUsersOnTheSystemDriveThenProfilesInPathOrder) {
  std::vector<profile> profiles = {
      {"PC\\bob", "C:\\Users\\bob", "S-1-5-21-1-1001"},
      {"PC\\alice", "C:\\Users\\alice", "S-1-5-21-1-1002"},
      {"PC\\bob2", "C:\\Users\\bob", "S-1-5-21-1-1003"},
  };
  const std::string tail = "\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup";
  EXPECT_EQ(startFolderList("D:\\", profiles),
            (std::vector<startFolder>{
                {"C:\\Users\\alice" + tail, "PC\\alice"},
                {"C:\\Users\\bob" + tail, "PC\\bob2"},
                {"D:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Startup", ""},
            }));
}

TEST(StartEntryName, AllUsersDirectlyAUserInTheirFolder) {
  EXPECT_EQ(startEntryName("", "Notes.lnk"), "autoruns/startup/Notes.lnk.sample");
  EXPECT_EQ(startEntryName("PC\\bob", "run.bat"), "autoruns/startup/bob/run.bat.sample");
  EXPECT_EQ(startEntryName("bob", "run.bat"), "autoruns/startup/bob/run.bat.sample");
}

TEST(IsShortcut, ByTheExtensionOfTheLastElement) {
  struct {
    std::string path;
    bool shortcut;
  } cases[] = {
      {"C:\\a\\Notes.lnk", true}, {"C:\\a\\NOTES.LNK", true},
      {"/tmp/a/x.Lnk", true},     {"C:\\a.lnk\\x", false},
      {"C:\\a\\lnk", false},      {"C:\\a\\x.lnk.txt", false},
      {"C:\\a\\x.lnkx", false},   {".lnk", true},
  };
  for (const auto& c : cases) EXPECT_EQ(isShortcut(c.path), c.shortcut) << c.path;
}

TEST(SshCopies, ServerFilesThenEachProfilesKeys) {
  std::vector<profile> profiles = {{"PC\\bob", "C:\\Users\\bob", "S-1-5-21-1-1001"}};
  EXPECT_EQ(sshCopies("D:\\", profiles),
            (std::vector<fileCopy>{
                {"D:\\ProgramData\\ssh\\sshd_config", "users/ssh/sshd_config"},
                {"D:\\ProgramData\\ssh\\administrators_authorized_keys",
                 "users/ssh/administrators_authorized_keys"},
                {"C:\\Users\\bob\\.ssh\\authorized_keys", "users/ssh-bob/authorized_keys"},
            }));
}
