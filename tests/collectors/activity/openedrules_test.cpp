#include "collectors/activity/openedrules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string since = "2026-12-10T00:00:00Z";

fileOpened opened(std::string target, std::string opened, std::string driveType, std::string share = "") {
  fileOpened o;
  o.User = "bob";
  o.Target = std::move(target);
  o.Opened = std::move(opened);
  o.DriveType = std::move(driveType);
  o.DriveSerial = "1A2B-3C4D";
  o.Share = std::move(share);
  return o;
}

}  // namespace

TEST(OpenedRules, FilesFromRemovableDrivesAndSharesInTheWindow) {
  fileOpened labelled = opened("E:\\plans.docx", "2026-12-12T09:00:00.1234567Z", "removable");
  labelled.VolumeLabel = "KINGSTON";
  struct testCase {
    const char* name;
    std::vector<fileOpened> records;
    std::vector<std::string> lines;
  };
  const testCase cases[] = {
      {"a local file is no lead", {opened("C:\\Users\\bob\\a.txt", "2026-12-12T09:00:00Z", "fixed")}, {}},
      {"a removable drive, with its label",
       {labelled},
       {"2026-12-12T09:00:00.1234567Z E:\\plans.docx (removable, serial 1A2B-3C4D, label KINGSTON) by bob"}},
      {"a share, by its name",
       {opened("\\\\FS01\\finance\\q4.xlsx", "2026-12-11T08:00:00Z", "", "\\\\FS01\\finance")},
       {"2026-12-11T08:00:00Z \\\\FS01\\finance\\q4.xlsx (share \\\\FS01\\finance) by bob"}},
      {"a network path without a share name",
       {opened("\\\\10.0.0.9\\c$\\x.exe", "2026-12-11T08:00:00Z", "")},
       {"2026-12-11T08:00:00Z \\\\10.0.0.9\\c$\\x.exe (network) by bob"}},
      {"before the window, even by a fraction: no lead",
       {opened("E:\\old.docx", "2026-12-09T23:59:59.9999999Z", "removable")},
       {}},
      {"in the window's first second",
       {opened("E:\\new.docx", "2026-12-10T00:00:00.5Z", "removable")},
       {"2026-12-10T00:00:00.5Z E:\\new.docx (removable, serial 1A2B-3C4D) by bob"}},
      {"no time: no lead", {opened("E:\\x.docx", "", "removable")}, {}},
      {"one file named by two shortcuts counts once, newest first",
       {opened("E:\\a.docx", "2026-12-11T00:00:00Z", "removable"),
        opened("E:\\b.docx", "2026-12-13T00:00:00Z", "removable"),
        opened("e:\\A.DOCX", "2026-12-12T00:00:00Z", "removable")},
       {"2026-12-13T00:00:00Z E:\\b.docx (removable, serial 1A2B-3C4D) by bob",
        "2026-12-11T00:00:00Z E:\\a.docx (removable, serial 1A2B-3C4D) by bob"}},
  };
  for (const testCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outsideLines(c.records, since), c.lines);
  }
}

TEST(OpenedRules, ManyFilesMakeOneLeadThatCountsTheRest) {
  std::vector<fileOpened> records;
  for (int i = 0; i < 45; ++i)
    records.push_back(opened("E:\\f" + std::to_string(100 + i),
                             "2026-12-12T09:00:" + std::to_string(10 + i) + "Z", "removable"));
  auto lines = outsideLines(records, since);
  ASSERT_EQ(lines.size(), openedLinesMax + 1);
  EXPECT_EQ(lines.front(), "2026-12-12T09:00:54Z E:\\f144 (removable, serial 1A2B-3C4D) by bob");
  EXPECT_EQ(lines.back(), "and 15 more");
}

TEST(OpenedRules, RemoteDesktopTargetsFromTheClientsJumpList) {
  auto entry = [](std::string app, std::string target, std::string arguments, std::string when) {
    fileOpened o;
    o.User = "bob";
    o.App = std::move(app);
    o.Target = std::move(target);
    o.Arguments = std::move(arguments);
    o.Opened = std::move(when);
    return o;
  };
  struct testCase {
    const char* name;
    std::vector<fileOpened> records;
    std::vector<std::string> lines;
  };
  const testCase cases[] = {
      {"quoted host in the arguments",
       {entry(remoteDesktopApp, "C:\\Windows\\System32\\mstsc.exe", "/v:\"10.0.0.5\"",
              "2026-12-12T09:00:00Z")},
       {"2026-12-12T09:00:00Z 10.0.0.5 by bob"}},
      {"bare host, old entries count too, newest first",
       {entry(remoteDesktopApp, "C:\\Windows\\System32\\mstsc.exe", "/V:dc01.corp.example /f",
              "2020-01-01T00:00:00Z"),
        entry(remoteDesktopApp, "srv02", "", "2026-12-01T00:00:00Z")},
       {"2026-12-01T00:00:00Z srv02 by bob", "2020-01-01T00:00:00Z dc01.corp.example by bob"}},
      {"another program's jump list is no lead",
       {entry("f01b4d95cf55d32a", "C:\\Windows\\System32\\mstsc.exe", "/v:10.0.0.5", "2026-12-12T09:00:00Z")},
       {}},
      {"the client's entry for a file, not a host",
       {entry(remoteDesktopApp, "C:\\Users\\bob\\Documents\\work.rdp", "", "2026-12-12T09:00:00Z")},
       {}},
  };
  for (const testCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(remoteDesktopLines(c.records), c.lines);
  }
}
