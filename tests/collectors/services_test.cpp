#include "collectors/persist/services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "collect/primitives.h"
#include "kit/bytes.h"

namespace {

using namespace std::chrono;
using list = std::vector<std::string>;

std::vector<std::string> recordLines(run& r) {
  std::vector<std::string> out;
  for (const autorun& a : r.closeRecords().autoruns)
    out.push_back(a.Kind + " | " + a.Where + " | " + a.Name + " | " + a.Command + " | " + a.User + " | " +
                  a.Modified);
  return out;
}

captured got(std::string_view output, std::optional<error> err = {}) {
  captured c;
  for (char ch : output) c.output.push_back(std::byte(ch));
  c.err = std::move(err);
  return c;
}

const fileTime may2024 = sys_days{year{2024} / 5 / 3} + hours(10) + minutes(11) + seconds(12);

}  // namespace

TEST(StartFolders, CopiesAndRecordsEachFileButFoldersAndDesktopIni) {
  collection c;
  const std::string linkBytes =
      std::string("L\0\0\0", 4) + std::string("C:\\Users\\Public\\run.exe", 23) + std::string(1, '\0');
  std::string all = c.folder("all");
  std::string bob = c.folder("bob");
  c.put("all/desktop.ini", "[.ShellClassInfo]", may2024);
  c.put("all/Notes.lnk", linkBytes, may2024);
  c.put("all/DESKTOP.INI", "[.ShellClassInfo]", may2024);
  c.folder("all/inner");
  c.put("all/inner/deeper.bat", "echo", may2024);
  c.put("bob/run.bat", "start x", may2024);
  startFolders(*c.s, {{all, ""}, {bob, "PC\\bob"}, {c.at("missing"), "PC\\gone"}});

  const std::string sep(1, pathSeparator());
  EXPECT_EQ(recordLines(*c.r), (list{
                                   "start folder | " + all + " | Notes.lnk | " + all + sep +
                                       "Notes.lnk -> C:\\Users\\Public\\run.exe |  | 2024-05-03T10:11:12Z",
                                   "start folder | " + bob + " | run.bat | " + bob + sep +
                                       "run.bat | PC\\bob | 2024-05-03T10:11:12Z",
                               }));
  auto entries = c.packaged();
  EXPECT_EQ(entries["autoruns/startup/Notes.lnk.sample"], linkBytes);
  EXPECT_EQ(entries["autoruns/startup/bob/run.bat.sample"], "start x");
  list names;
  for (const auto& [name, data] : entries)
    if (startsWith(name, "autoruns/")) names.push_back(name);
  EXPECT_EQ(names, (list{"autoruns/startup/Notes.lnk.sample", "autoruns/startup/bob/run.bat.sample"}));
  EXPECT_EQ(c.notes(), list{});
}

TEST(KeepSubscriptions, ListingKeptEachConsumerRecordedAndRaised) {
  collection c;
  keepSubscriptions(*c.s, got("== __EventConsumer\r\n\r\nCommandLineTemplate : C:\\x\\y.exe -run\r\n"
                              "Name                : Updater\r\n"));
  EXPECT_EQ(recordLines(*c.r),
            list{"WMI subscription | autoruns/wmi-subscriptions.txt | consumer | C:\\x\\y.exe -run |  | "});
  EXPECT_EQ(leadLines(*c.r), list{"high | Program that Windows starts on an event (WMI) | "
                                  "autoruns/wmi-subscriptions.txt | C:\\x\\y.exe -run"});
  EXPECT_EQ(c.notes(), list{});
  EXPECT_EQ(c.packaged()["autoruns/wmi-subscriptions.txt"],
            "== __EventConsumer\r\n\r\nCommandLineTemplate : C:\\x\\y.exe -run\r\nName                : "
            "Updater\r\n");
}

// PowerShell writes UTF-16 when its output is a pipe on some systems; the package holds UTF-8.
TEST(KeepSubscriptions, UTF16OutputIsKeptAsUTF8) {
  collection c;
  std::vector<std::byte> wide = bytes({0xFF, 0xFE});
  auto text = le16(u"ExecutablePath : C:\\w\\ü.exe\r\n");
  wide.insert(wide.end(), text.begin(), text.end());
  captured answer;
  answer.output = wide;
  keepSubscriptions(*c.s, answer);
  EXPECT_EQ(recordLines(*c.r),
            list{"WMI subscription | autoruns/wmi-subscriptions.txt | consumer | C:\\w\\ü.exe |  | "});
  EXPECT_EQ(c.packaged()["autoruns/wmi-subscriptions.txt"], "ExecutablePath : C:\\w\\ü.exe\r\n");
}

TEST(KeepSubscriptions, AFailureIsNotedAndItsOutputStillUsed) {
  struct {
    std::string what;
    captured answer;
    list notes;
    size_t records;
    bool file;
  } cases[] = {
      {"no PowerShell",
       got("", error{{}, {}, 0, "powershell is not on this system"}),
       {"WMI subscriptions: powershell is not on this system"},
       0,
       false},
      {"over time with output",
       got("ScriptFileName : C:\\s.vbs\r\n", error{{}, {}, 0, "powershell did not finish in 1m0s"}),
       {"WMI subscriptions: powershell did not finish in 1m0s"},
       1,
       true},
      {"nothing subscribed", got("== __EventFilter\r\n== __EventConsumer\r\n"), {}, 0, true},
      {"no output, no trouble", got(""), {}, 0, false},
  };
  for (auto& k : cases) {
    collection c;
    keepSubscriptions(*c.s, k.answer);
    EXPECT_EQ(c.notes(), k.notes) << k.what;
    EXPECT_EQ(c.r->closeRecords().autoruns.size(), k.records) << k.what;
    EXPECT_EQ(c.r->leads.sorted().size(), k.records) << k.what;
    EXPECT_EQ(c.packaged().contains("autoruns/wmi-subscriptions.txt"), k.file) << k.what;
  }
}

TEST(KeepSubscriptions, FiftyConsumersAtMost) {
  collection c;
  std::string listing;
  for (int i = 0; i < 60; ++i) listing += strf("CommandLineTemplate : C:\\p\\%02d.exe\r\n", i);
  keepSubscriptions(*c.s, got(listing));
  ASSERT_EQ(c.r->closeRecords().autoruns.size(), 50u);
  EXPECT_EQ(c.r->closeRecords().autoruns.back().Command, "C:\\p\\49.exe");
  auto leads = c.r->leads.sorted();
  ASSERT_EQ(leads.size(), 1u);
  EXPECT_EQ(leads[0].Evidence.front(), "C:\\p\\00.exe");
}

TEST(SshFiles, CopiedWithTheirLastMebibyteMissingOnesPassedOver) {
  collection c;
  std::string big = std::string(100, 'a') + "\n" + std::string((1 << 20) - 1, 'b') + "\n";
  sshFiles(*c.s, {{c.put("sshd_config", "Port 22\n"), "users/ssh/sshd_config"},
                  {c.at("no-such-file"), "users/ssh/administrators_authorized_keys"},
                  {c.put("bob/authorized_keys", big), "users/ssh-bob/authorized_keys"}});
  auto entries = c.packaged();
  EXPECT_EQ(entries["users/ssh/sshd_config"], "Port 22\n");
  EXPECT_FALSE(entries.contains("users/ssh/administrators_authorized_keys"));
  ASSERT_TRUE(entries.contains("users/ssh-bob/authorized_keys"));
  EXPECT_EQ(entries["users/ssh-bob/authorized_keys"].size(), size_t{1} << 20);
  EXPECT_EQ(c.notes().size(), 1u) << "the cut file is noted";
}
