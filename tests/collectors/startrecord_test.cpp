#include "collectors/persist/startrecord.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "collect/primitives.h"

namespace {

constexpr const char* runKey = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

}  // namespace

TEST(ProgramOf, FirstDrivePathOfTheCommand) {
  windowsPlace at = placeFrom([](const std::string& name) {
    return name == "SystemRoot" ? std::string("C:\\Windows") : std::string();
  });
  struct {
    const char* command;
    const char* want;
  } cases[] = {
      {"\"C:\\Users\\bob\\AppData\\Local\\Temp\\a.exe\" -q", "C:\\Users\\bob\\AppData\\Local\\Temp\\a.exe"},
      {"wscript.exe C:\\Users\\bob\\AppData\\Roaming\\x.vbs", "C:\\Users\\bob\\AppData\\Roaming\\x.vbs"},
      {"%SystemRoot%\\system32\\svchost.exe -k netsvcs", "C:\\Windows\\system32\\svchost.exe"},
      {"C:\\Program Files\\App\\app.exe --plugin d:\\x\\y.dll", "C:\\Program Files\\App\\app.exe"},
      {"rundll32.exe c:\\x\\y.dll,Entry", "c:\\x\\y.dll"},
      {"\"C:\\Program Files\\A B\\tool\" /s", "C:\\Program Files\\A B\\tool"},  // quoted: any ending
      {"c:\\a\\b.js.exe", "c:\\a\\b.js"},                                       // the shortest ending
      {"\"relative\\x.exe\" D:\\other.exe", "D:\\other.exe"},                   // quotes without a drive
      {"%APPDATA%\\x.exe", ""},                                                 // a variable this place lacks
      {"notepad.exe", ""},
      {"C:\\data\\readme.txt", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(programOf(c.command, at), c.want) << c.command;
}

// The rules of one recorded start: which leads a command raises. Files do not exist here,
// so the user-folder rule stays quiet; the Windows tests show it with a real file.
TEST(RecordAutorun, LeadsOfTheCommand) {
  struct {
    const char* command;
    std::vector<std::string> leads;
  } cases[] = {
      {"\"C:\\Users\\bob\\AppData\\Local\\Temp\\a.exe\" -q",
       {"high | Automatic start from a temporary or public folder | autoruns.jsonl | " + std::string(runKey) +
        "\\Updater = \"C:\\Users\\bob\\AppData\\Local\\Temp\\a.exe\" -q"}},
      {"wscript.exe C:\\Users\\bob\\AppData\\Roaming\\x.vbs",
       {"medium | Automatic start of a script | autoruns.jsonl | " + std::string(runKey) +
        "\\Updater = wscript.exe C:\\Users\\bob\\AppData\\Roaming\\x.vbs"}},
      {"mshta.exe C:\\Users\\Public\\x.hta",
       {"high | Automatic start from a temporary or public folder | autoruns.jsonl | " + std::string(runKey) +
            "\\Updater = mshta.exe C:\\Users\\Public\\x.hta",
        "medium | Automatic start of a script | autoruns.jsonl | " + std::string(runKey) +
            "\\Updater = mshta.exe C:\\Users\\Public\\x.hta"}},
      // A suspicious command wins over the folder and script rules it would also meet.
      {"powershell.exe -enc SQBFAFgAIAAoAE4A C:\\Users\\bob\\AppData\\Local\\Temp\\a.ps1",
       {"high | Automatic start that runs an encoded PowerShell command | autoruns.jsonl | " +
        std::string(runKey) +
        "\\Updater = powershell.exe -enc SQBFAFgAIAAoAE4A C:\\Users\\bob\\AppData\\Local\\Temp\\a.ps1"}},
      {"\"C:\\Program Files\\Vendor\\agent.exe\" /background", {}},
      {"notepad.exe", {}},
  };
  for (const auto& c : cases) {
    collection k;
    recordAutorun(*k.s, "run key", runKey, "Updater", c.command, "", {});
    EXPECT_EQ(leadLines(*k.r), c.leads) << c.command;
    EXPECT_EQ(k.r->closeRecords().autoruns.size(), 1u);
  }
}

TEST(RecordAutorun, TheRecordKeepsItsFieldsAndCutsTheCommand) {
  collection k;
  std::string command = "C:\\Users\\Public\\" + std::string(2100, 'a') + ".exe";
  auto changed = std::chrono::sys_days{std::chrono::year{2024} / 5 / 1} + std::chrono::hours{7};
  recordAutorun(*k.s, "run key", runKey, "Long", command, "PC\\bob", changed);
  recordAutorun(*k.s, "login", "HKLM\\X", "Quiet", "C:\\Program Files\\q.exe", "", {});
  ASSERT_EQ(k.r->closeRecords().autoruns.size(), 2u);
  const autorun& a = k.r->closeRecords().autoruns[0];
  EXPECT_EQ(a.Kind, "run key");
  EXPECT_EQ(a.Where, runKey);
  EXPECT_EQ(a.Name, "Long");
  EXPECT_EQ(a.Command, command.substr(0, 2000) + "…");
  EXPECT_EQ(a.User, "PC\\bob");
  EXPECT_EQ(a.Modified, "2024-05-01T07:00:00Z");
  EXPECT_EQ(k.r->closeRecords().autoruns[1].Modified, "");
  auto leads = k.r->leads.sorted();
  ASSERT_EQ(leads.size(), 1u);
  ASSERT_EQ(leads[0].Evidence.size(), 1u);
  EXPECT_EQ(leads[0].Evidence[0].rfind(std::string(runKey) + "\\Long = C:\\Users\\Public\\aaaa", 0), 0u);
}

// A hostile value of a megabyte: drive-like pieces without an ending, then one program at
// the very end. The answer is exact and the work bounded.
TEST(ProgramOf, AMegabyteCommandIsReadToItsEnd) {
  windowsPlace at = placeFrom([](const std::string&) { return std::string(); });
  std::string command;
  while (command.size() < (1 << 20)) command += "c:\\a b\"<";
  EXPECT_EQ(programOf(command, at), "");
  command += " d:\\last\\x.exe";
  EXPECT_EQ(programOf(command, at), "d:\\last\\x.exe");
  EXPECT_EQ(programOf(std::string(1 << 20, '%'), at), "");
}
