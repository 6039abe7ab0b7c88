#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "collect/primitives.h"
#include "collectors/persist/services.h"
#include "kit/bytes.h"
#include "kit/plant.h"
#include "sys/file.h"
#include "win/paths.h"

namespace {

using list = std::vector<std::string>;

list recordLines(run& r) {
  list out;
  for (const autorun& a : r.closeRecords().autoruns)
    out.push_back(a.Kind + " | " + a.Name + " | " + a.Command + " | " + a.User);
  return out;
}

list untimedLeadLines(run& r) {
  list out;
  for (const lead& l : r.leads.sorted())
    for (const std::string& e : l.Evidence) {
      // The key's time is the moment the test planted it.
      std::string evidence = e.substr(0, e.rfind(", changed "));
      out.push_back(l.Level + " | " + l.Title + " | " + l.File + " | " + evidence);
    }
  return out;
}

// A program in the public folder, where any user may put one, removed at the end.
struct publicProgram {
  std::string path = "C:\\users\\Public\\svc-" + plantName() + ".exe";
  publicProgram() {
    auto f = osFile::createNew(path);
    EXPECT_TRUE(f && f->writeAll(std::as_bytes(std::span(std::string_view("MZ program")))));
  }
  ~publicProgram() { (void)removeFile(path); }
};

// Services of each kind of image path, under a Services key of the test's own.
struct plantedServices {
  plantedKey machine{plantRoot::machine};
  publicProgram program;

  plantedServices() {
    EXPECT_TRUE(
        machine.text("Services\\Wuau", "ImagePath", "%SystemRoot%\\System32\\svchost.exe -k netsvcs -p"));
    EXPECT_TRUE(machine.number("Services\\Wuau", "Type", 32));
    EXPECT_TRUE(machine.text("Services\\Wuau", "ObjectName", "LocalSystem"));
    EXPECT_TRUE(
        machine.text("Services\\Wuau\\Parameters", "ServiceDll", "%SystemRoot%\\System32\\wuaueng.dll"));
    EXPECT_TRUE(machine.text("Services\\XDrv", "ImagePath", "\\SystemRoot\\System32\\drivers\\x.sys"));
    EXPECT_TRUE(machine.number("Services\\XDrv", "Type", 1));
    EXPECT_TRUE(machine.text("Services\\Pub", "ImagePath", "\"" + program.path + "\" -service"));
    EXPECT_TRUE(machine.number("Services\\Pub", "Type", 16));
    EXPECT_TRUE(machine.text("Services\\Remote", "ImagePath", "%COMSPEC% /c echo x > \\\\.\\pipe\\y"));
    EXPECT_TRUE(machine.number("Services\\Remote", "Type", 16));
    EXPECT_TRUE(machine.text("Services\\Agent", "ImagePath", "D:\\tools\\agent.exe"));
    EXPECT_TRUE(machine.number("Services\\Agent", "Type", 16));
    EXPECT_TRUE(machine.text("Services\\Lib", "ServiceDll", "C:\\Windows\\System32\\lib.dll"));
    EXPECT_TRUE(machine.number("Services\\Lib", "Type", 32));
    EXPECT_TRUE(machine.number("Services\\Nothing", "Type", 16));
  }
  regPath services() const { return machine.path("Services"); }
};

// A shortcut with the ANSI path of its target, as the link information holds it.
std::string shortcutBytes() {
  return std::string("L\0\0\0\x01\x14\x02\0", 8) + std::string("C:\\Tools\\notes.exe", 18) +
         std::string(4, '\0');
}

}  // namespace

TEST(ServicesAndDrivers, RecordsEachServiceWithAProgramAndRaisesItsLead) {
  plantedServices m;
  ASSERT_TRUE(m.machine.ok());
  collection c;
  EXPECT_EQ(servicesAndDrivers(*c.s, m.services()), 6);
  EXPECT_EQ(recordLines(*c.r), (list{
                                   "service | Agent | D:\\tools\\agent.exe | ",
                                   "service | Lib |  [C:\\Windows\\System32\\lib.dll] | ",
                                   "service | Pub | \"" + m.program.path + "\" -service | ",
                                   "service | Remote | %COMSPEC% /c echo x > \\\\.\\pipe\\y | ",
                                   "service | Wuau | %SystemRoot%\\System32\\svchost.exe -k netsvcs -p "
                                   "[%SystemRoot%\\System32\\wuaueng.dll] | LocalSystem",
                                   "driver | XDrv | \\SystemRoot\\System32\\drivers\\x.sys | ",
                               }));
  for (const autorun& a : c.r->closeRecords().autoruns) {
    EXPECT_EQ(a.Where, "HKLM\\" + m.machine.path("Services"));
    EXPECT_FALSE(a.Modified.empty()) << a.Name;
  }
  EXPECT_EQ(
      untimedLeadLines(*c.r),
      (list{
          "high | Service or driver from a folder that normal users can write to | autoruns.jsonl | Pub (\"" +
              m.program.path + "\" -service)",
          "medium | Recent service from an unusual folder | autoruns.jsonl | Agent (D:\\tools\\agent.exe)",
          "medium | Service that looks like a remote execution tool | autoruns.jsonl | Remote (%COMSPEC% /c "
          "echo x > \\\\.\\pipe\\y)",
      }));
  auto entries = c.packaged();
  std::string sampleName =
      "samples/service-" + lower(m.program.path.substr(m.program.path.rfind('\\') + 1)) + ".sample";
  ASSERT_TRUE(entries.contains(sampleName)) << sampleName;
  EXPECT_EQ(entries[sampleName], "MZ program");
  EXPECT_EQ(c.notes(), list{});
}

// With the collection window starting after the keys were written, only the rule that
// ignores age still fires.
TEST(ServicesAndDrivers, OldServicesRaiseOnlyTheAgelessRules) {
  plantedServices m;
  ASSERT_TRUE(m.machine.ok());
  collection c;
  c.r->since = std::chrono::system_clock::now() + std::chrono::hours(1);
  EXPECT_EQ(servicesAndDrivers(*c.s, m.services()), 6);
  list titles;
  for (const lead& l : c.r->leads.sorted()) titles.push_back(l.Title);
  EXPECT_EQ(titles, (list{"Service or driver from a folder that normal users can write to",
                          "Service that looks like a remote execution tool"}));
}

TEST(ServicesAndDrivers, AStoppedStepWalksNoKey) {
  plantedServices m;
  ASSERT_TRUE(m.machine.ok());
  collection c;
  c.s->stop.request_stop();
  EXPECT_EQ(servicesAndDrivers(*c.s, m.services()), 0);
  EXPECT_TRUE(c.r->closeRecords().autoruns.empty());
  EXPECT_TRUE(c.r->leads.sorted().empty());
}

TEST(ServicesAndDrivers, AMissingServicesKeyGivesNothing) {
  plantedKey machine{plantRoot::machine};
  collection c;
  EXPECT_EQ(servicesAndDrivers(*c.s, machine.path("Services")), 0);
  EXPECT_TRUE(c.r->closeRecords().autoruns.empty());
  EXPECT_EQ(c.notes(), list{});
}

TEST(StartFolders, AShortcutAndAScriptInAPlantedFolder) {
  plantedFolder planted;
  planted.file("Startup\\desktop.ini", "[.ShellClassInfo]\r\n");
  planted.file("Startup\\Notes.lnk", shortcutBytes());
  planted.file("Startup\\update.vbs", "CreateObject(\"WScript.Shell\").Run \"x\"");
  planted.folder("Startup\\inner");
  std::string folder = planted.path() + "\\Startup";
  collection c;
  startFolders(*c.s, {{folder, "PC\\bob"}});
  EXPECT_EQ(recordLines(*c.r),
            (list{
                "start folder | Notes.lnk | " + folder + "\\Notes.lnk -> C:\\Tools\\notes.exe | PC\\bob",
                "start folder | update.vbs | " + folder + "\\update.vbs | PC\\bob",
            }));
  for (const autorun& a : c.r->closeRecords().autoruns) {
    EXPECT_EQ(a.Where, folder);
    EXPECT_FALSE(a.Modified.empty()) << a.Name;
  }
  auto entries = c.packaged();
  EXPECT_EQ(entries["autoruns/startup/bob/Notes.lnk.sample"], shortcutBytes());
  EXPECT_TRUE(entries.contains("autoruns/startup/bob/update.vbs.sample"));
  EXPECT_FALSE(entries.contains("autoruns/startup/bob/desktop.ini.sample"));
}

// A start file is opened by the exact name its folder's listing gave, as an attacker may
// pick a name that the usual path rules change. The sharpest such name holds a lone UTF-16
// surrogate, which has no UTF-8 text; Wine cannot make one (CreateFileW fails with error 2,
// and a Linux name of bytes that are not UTF-8 is listed with U+FFFD), so this plants the
// other kind, which Wine keeps as Windows does: a trailing dot, beside a file of the name
// without it that the path rules would open instead.
TEST(StartFolders, AFileIsCopiedByItsExactName) {
  collection c;
  std::string folder = c.folder("Startup");
  c.put("Startup/update.vbs", "decoy");
  auto planted = osFile::createNew(literalPath(joinPath(folder, "update.vbs.")));
  ASSERT_TRUE(planted) << planted.error().text();
  ASSERT_TRUE(planted->writeAll(asBytes("WScript.Echo 1")));
  planted->close();

  startFolders(*c.s, {{folder, "PC\\bob"}});
  EXPECT_EQ(c.notes(), list{});
  EXPECT_EQ(recordLines(*c.r), (list{
                                   "start folder | update.vbs | " + folder + "\\update.vbs | PC\\bob",
                                   "start folder | update.vbs. | " + folder + "\\update.vbs. | PC\\bob",
                               }));
  auto entries = c.packaged();
  EXPECT_EQ(entries["autoruns/startup/bob/update.vbs.sample"], "decoy");
  EXPECT_EQ(entries["autoruns/startup/bob/update.vbs..sample"], "WScript.Echo 1");
}

// Wine's PowerShell says nothing, so nothing is kept; Windows without one leaves a note.
TEST(WmiSubscriptions, APowerShellWithoutOutputLeavesNoFile) {
  collection c;
  wmiSubscriptions(*c.s);
  EXPECT_TRUE(c.r->closeRecords().autoruns.empty());
  for (const std::string& note : c.notes()) EXPECT_TRUE(startsWith(note, "WMI subscriptions: ")) << note;
  EXPECT_FALSE(c.packaged().contains("autoruns/wmi-subscriptions.txt"));
}
