#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "base/utf16.h"
#include "collect/primitives.h"
#include "collectors/persist/autoruns.h"
#include "collectors/persist/startrecord.h"
#include "kit/plant.h"
#include "sys/windows.h"
#include "win/profiles.h"

namespace {

// The step's places, all under one name that the test planted in the 64-bit and the 32-bit
// view of HKLM and in the current user's hive (which HKEY_USERS holds too), and a folder
// that stands for the system folder.
struct plantedMachine : plantedViews {
  plantedFolder system;

  autorunPlaces places() const { return {regPath(machine.path()), user.path(), system.path()}; }
};

// A REG_MULTI_SZ value's data: each text with its zero, and one more zero at the end.
std::vector<std::byte> multiString(const std::vector<std::string>& texts) {
  std::u16string units;
  for (const std::string& t : texts) units += u16(t) + u'\0';
  units += u'\0';
  auto bytes = std::as_bytes(std::span(units.data(), units.size()));
  return {bytes.begin(), bytes.end()};
}

std::vector<std::string> recordLines(run& r) {
  std::vector<std::string> lines;
  for (const autorun& a : r.closeRecords().autoruns)
    lines.push_back(a.Kind + " | " + a.Where + " | " + a.Name + " | " + a.Command + " | " + a.User);
  return lines;
}

const std::string runKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::string winlogon = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
const std::string lsa = "SYSTEM\\CurrentControlSet\\Control\\Lsa";
const std::string ifeo = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options";
const std::string silentExit = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\SilentProcessExit";
const std::string wineUser = "S-1-5-21-0-0-0-1000";

// One value of a test's own in a real start key of the Wine machine, removed at the end.
class realValue {
 public:
  realValue(HKEY root, std::string key, std::string name, const std::string& text)
      : root_(root), key_(std::move(key)), name_(std::move(name)) {
    HKEY k = nullptr;
    if (RegCreateKeyExW(root_, wz(u16(key_)), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &k,
                        nullptr) != ERROR_SUCCESS)
      return;
    std::u16string data = u16(text);
    ok_ = RegSetValueExW(k, wz(u16(name_)), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                         static_cast<DWORD>((data.size() + 1) * 2)) == ERROR_SUCCESS;
    RegCloseKey(k);
  }
  ~realValue() { RegDeleteKeyValueW(root_, wz(u16(key_)), wz(u16(name_))); }
  realValue(const realValue&) = delete;
  realValue& operator=(const realValue&) = delete;
  bool ok() const { return ok_; }

 private:
  HKEY root_;
  std::string key_, name_;
  bool ok_ = false;
};

}  // namespace

// The step itself reads the machine's own keys: a value planted in the real Run keys of the
// machine and of the current user is found under its real place.
TEST(StepAutoruns, ReadsTheMachinesOwnRunKeys) {
  std::string name = "QuillmorTest" + plantName();
  realValue machine(HKEY_LOCAL_MACHINE, runKey, name, "C:\\Program Files\\Test\\machine.exe");
  realValue user(HKEY_CURRENT_USER, runKey, name, "C:\\Program Files\\Test\\user.exe");
  ASSERT_TRUE(machine.ok() && user.ok());
  collection c;
  stepAutoruns(*c.s);
  std::vector<std::string> mine;
  for (const autorun& a : c.r->closeRecords().autoruns)
    if (a.Name == name) mine.push_back(a.Kind + " | " + a.Where + " | " + a.Command + " | " + a.User);
  std::sort(mine.begin(), mine.end());
  EXPECT_EQ(mine, (std::vector<std::string>{
                      "run key | HKLM\\" + runKey + " | C:\\Program Files\\Test\\machine.exe | ",
                      "run key | HKU\\" + wineUser + "\\" + runKey +
                          " | C:\\Program Files\\Test\\user.exe | " + sidName(wineUser),
                  }));
  // The machine's own services and drivers are counted too.
  EXPECT_TRUE(std::regex_match(c.s->notes().found,
                               std::regex(R"(\d+ entries, [1-9]\d* of them services and drivers)")))
      << c.s->notes().found;
}

TEST(StepAutoruns, ReadsMachineAndUserPlacesDebuggersAndMonitors) {
  plantedMachine m;
  ASSERT_TRUE(m.machine.ok() && m.machine32.ok() && m.user.ok());
  const std::string vendor = "\"C:\\Program Files\\Vendor\\up.exe\" /q";
  ASSERT_TRUE(m.machine.text(runKey, "Updater", vendor));
  ASSERT_TRUE(m.machine32.text(runKey, "Updater", vendor));
  ASSERT_TRUE(m.machine.text(winlogon, "Shell", "explorer.exe"));
  ASSERT_TRUE(m.machine.text(winlogon, "Userinit", "C:\\Windows\\system32\\userinit.exe,"));
  ASSERT_TRUE(m.machine.text(winlogon, "Taskman", "C:\\tools\\tm.exe"));
  ASSERT_TRUE(m.machine32.text(winlogon, "Shell", "explorer.exe, evil.exe"));
  auto packages = multiString({"kerberos", "msv1_0", "schannel", "wdigest", "tspkg", "pku2u", "mimilib"});
  ASSERT_TRUE(m.machine.value(lsa, "Security Packages", 7, packages));
  ASSERT_TRUE(m.machine32.value(lsa, "Security Packages", 7, packages));  // read in one view only
  ASSERT_TRUE(m.machine.text(ifeo + "\\sethc.exe", "Debugger", "cmd.exe"));
  ASSERT_TRUE(m.machine.text(ifeo + "\\myapp.exe", "Debugger", "vsjitdebugger.exe"));
  ASSERT_TRUE(m.machine.number(ifeo + "\\other.exe", "GlobalFlag", 512));
  ASSERT_TRUE(m.machine.text(silentExit + "\\notepad.exe", "MonitorProcess", "C:\\tools\\watch.exe"));
  ASSERT_TRUE(m.user.text(runKey, "Chat", "C:\\Program Files\\Chat\\chat.exe"));
  ASSERT_TRUE(m.user.text("Control Panel\\Desktop", "SCRNSAVE.EXE", "C:\\Windows\\system32\\Mystify.scr"));

  collection c;
  collectAutoruns(*c.s, m.places(), [](step& s) {
    recordAutorun(s, "service", "HKLM\\SYSTEM\\CurrentControlSet\\Services", "Spooler",
                  "C:\\Windows\\System32\\spoolsv.exe", "", {});
    return 1;
  });
  EXPECT_EQ(c.s->notes().found, "10 entries, 1 of them services and drivers");
  EXPECT_EQ(c.notes(), std::vector<std::string>{});

  std::vector<std::string> records = recordLines(*c.r);
  std::vector<std::string> registryRecords(records.begin(), records.end() - 1);
  std::sort(registryRecords.begin(), registryRecords.end());
  const std::string user = sidName(wineUser);
  EXPECT_EQ(registryRecords,
            (std::vector<std::string>{
                "after a program ends | HKLM\\" + silentExit + " | notepad.exe | C:\\tools\\watch.exe | ",
                "login | HKLM (32-bit)\\" + winlogon + " | Shell | explorer.exe, evil.exe | ",
                "login | HKLM\\" + winlogon + " | Taskman | C:\\tools\\tm.exe | ",
                "password check | HKLM\\" + lsa +
                    " | Security Packages | kerberos; msv1_0; schannel; wdigest; tspkg; pku2u; mimilib | ",
                "replaced program | HKLM\\" + ifeo + " | myapp.exe | vsjitdebugger.exe | ",
                "replaced program | HKLM\\" + ifeo + " | sethc.exe | cmd.exe | ",
                "run key | HKLM (32-bit)\\" + runKey + " | Updater | " + vendor + " | ",
                "run key | HKLM\\" + runKey + " | Updater | " + vendor + " | ",
                "run key | HKU\\" + wineUser + "\\" + runKey +
                    " | Chat | C:\\Program Files\\Chat\\chat.exe | " + user,
            }));
  // Sorted newest first; the start without a time comes last.
  EXPECT_EQ(records.back(),
            "service | HKLM\\SYSTEM\\CurrentControlSet\\Services | Spooler | "
            "C:\\Windows\\System32\\spoolsv.exe | ");
  for (size_t i = 0; i + 1 < c.r->closeRecords().autoruns.size(); ++i) {
    EXPECT_FALSE(c.r->closeRecords().autoruns[i].Modified.empty()) << records[i];
    EXPECT_GE(c.r->closeRecords().autoruns[i].Modified, c.r->closeRecords().autoruns[i + 1].Modified);
  }

  EXPECT_EQ(leadLines(*c.r),
            (std::vector<std::string>{
                "high | Changed Windows start setting | autoruns.jsonl | HKLM (32-bit)\\" + winlogon +
                    " \\ Shell = explorer.exe, evil.exe",
                "high | Changed Windows start setting | autoruns.jsonl | HKLM\\" + lsa +
                    " \\ Security Packages = kerberos; msv1_0; schannel; wdigest; tspkg; pku2u; mimilib",
                // One lead of one title: the login screen's tool comes first and gives it its level.
                "high | Program that is replaced by another one | autoruns.jsonl | sethc.exe starts cmd.exe",
                "high | Program that is replaced by another one | autoruns.jsonl | myapp.exe starts "
                "vsjitdebugger.exe",
                "high | Program that starts when another one ends | autoruns.jsonl | notepad.exe starts "
                "C:\\tools\\watch.exe",
            }));
}

TEST(StepAutoruns, ADebuggerOfAnotherProgramAloneIsMedium) {
  plantedMachine m;
  ASSERT_TRUE(m.machine.text(ifeo + "\\myapp.exe", "Debugger", "vsjitdebugger.exe"));
  ASSERT_TRUE(m.machine.text(ifeo + "\\blank.exe", "Debugger", "  "));
  collection c;
  collectAutoruns(*c.s, m.places(), {});
  EXPECT_EQ(leadLines(*c.r), std::vector<std::string>{"medium | Program that is replaced by another one | "
                                                      "autoruns.jsonl | myapp.exe starts vsjitdebugger.exe"});
  EXPECT_EQ(recordLines(*c.r), std::vector<std::string>{"replaced program | HKLM\\" + ifeo +
                                                        " | myapp.exe | vsjitdebugger.exe | "});
}

TEST(StepAutoruns, LoginScreenToolThatIsACopyOfTheCommandLine) {
  plantedMachine m;
  m.system.file("cmd.exe", "MZ the command line");
  std::string sethc = m.system.file("sethc.exe", "MZ the command line");
  m.system.file("osk.exe", "MZ the keyboard on the screen");
  m.system.file("notepad.exe", "MZ the command line");  // no tool of the login screen
  collection c;
  collectAutoruns(*c.s, m.places(), {});
  EXPECT_EQ(leadLines(*c.r),
            std::vector<std::string>{"high | Login screen tool that was replaced by the command "
                                     "line | autoruns.jsonl | " +
                                     sethc});
  EXPECT_TRUE(c.r->closeRecords().autoruns.empty());
  EXPECT_EQ(c.s->notes().found, "0 entries, 0 of them services and drivers");
}

// Without cmd.exe there is nothing to compare with, even for identical tools.
TEST(StepAutoruns, NoCommandLineNoComparison) {
  plantedMachine m;
  m.system.file("sethc.exe", "MZ same");
  m.system.file("utilman.exe", "MZ same");
  collection c;
  collectAutoruns(*c.s, m.places(), {});
  EXPECT_TRUE(c.r->leads.sorted().empty());
}
