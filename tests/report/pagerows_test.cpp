#include "report/pagerows.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::string> sockets(const std::vector<conn>& rows) {
  std::vector<std::string> out;
  for (const conn& c : rows)
    out.push_back(c.Proto + " " + c.Local + (c.Remote.empty() ? "" : " " + c.Remote));
  return out;
}

}  // namespace

TEST(PageRows, SocketsReachableFromOutsideAndConnectionsToTheInternet) {
  std::vector<conn> conns = {
      {"tcp", "0.0.0.0:445", "", "listening", 4, "System"},
      {"tcp", "0.0.0.0:445", "", "listening", 4, "System"},  // the same socket twice
      {"tcp", "127.0.0.1:5939", "", "listening", 900, "tv.exe"},
      {"tcp6", "[::1]:5939", "", "listening", 900, "tv.exe"},
      {"tcp6", "[::]:3389", "", "listening", 1100, "svchost.exe"},
      {"udp", "127.0.0.1:1900", "", "", 1200, "svchost.exe"},
      {"udp", "0.0.0.0:5353", "", "", 1300, "chrome.exe"},
      {"udp6", "[fe80::1%4]:546", "", "", 1400, "svchost.exe"},
      {"tcp", "10.0.0.5:50100", "10.0.0.9:445", "established", 4, "System"},
      {"tcp", "10.0.0.5:50101", "93.184.216.34:443", "established", 2000, "evil.exe"},
      {"tcp", "10.0.0.5:50101", "93.184.216.34:443", "close wait", 2000, "evil.exe"},
      {"tcp6", "[2a00::5]:50102", "[2606:4700::1111]:443", "established", 2100, "curl.exe"},
      {"tcp6", "[2a00::5]:50103", "[fd00::1]:443", "established", 2100, "curl.exe"},
      {"tcp", "10.0.0.5:50104", "93.184.216.34:443", "time wait", 0, ""},
  };
  pageSockets s = pageConnections(conns);
  EXPECT_EQ(sockets(s.listen), (std::vector<std::string>{"tcp 0.0.0.0:445", "tcp6 [::]:3389",
                                                         "udp 0.0.0.0:5353", "udp6 [fe80::1%4]:546"}));
  EXPECT_EQ(sockets(s.out), (std::vector<std::string>{"tcp 10.0.0.5:50101 93.184.216.34:443",
                                                      "tcp6 [2a00::5]:50102 [2606:4700::1111]:443",
                                                      "tcp 10.0.0.5:50104 93.184.216.34:443"}));
  EXPECT_EQ(s.out[0].State, "established");  // the first of the two rows is kept
}

TEST(PageRows, EachSocketTableStopsAt200) {
  std::vector<conn> conns;
  for (int i = 0; i < 250; ++i) {
    conns.push_back({"tcp", "0.0.0.0:" + std::to_string(1000 + i), "", "listening", 4, ""});
    conns.push_back({"tcp", "10.0.0.5:" + std::to_string(40000 + i), "8.8.8.8:443", "established", 5, ""});
  }
  pageSockets s = pageConnections(conns);
  EXPECT_EQ(s.listen.size(), 200u);
  EXPECT_EQ(s.out.size(), 200u);
  EXPECT_EQ(s.listen.back().Local, "0.0.0.0:1199");
}

TEST(PageRows, RemoteHostWithoutPortOrBrackets) {
  struct {
    std::string_view in, want;
  } cases[] = {
      {"93.184.216.34:443", "93.184.216.34"},
      {"[2606:4700::1111]:443", "2606:4700::1111"},
      {"[fe80::1%4]:80", "fe80::1%4"},
      {"2606:4700::1111", "2606:4700::1111"},
      {"example", "example"},
      {"", ""},
      {"[::1", "::1"},
  };
  for (const auto& c : cases) EXPECT_EQ(remoteHost(c.in), c.want) << c.in;
}

TEST(PageRows, StartsWithACommandNewestFirstTiesInCollectionOrder) {
  std::vector<autorun> found = {
      {"run key", "HKLM\\Run", "a", "a.exe", "", "2024-03-01T00:00:00Z"},
      {"service", "HKLM\\Services", "b", "", "", "2024-09-01T00:00:00Z"},  // starts nothing
      {"run key", "HKLM\\Run", "c", "c.exe", "", "2024-05-01T00:00:00Z"},
      {"login", "HKLM\\Winlogon", "d", "d.exe", "", ""},
      {"run key", "HKCU\\Run", "e", "e.exe", "", "2024-05-01T00:00:00Z"},
  };
  std::vector<std::string> names;
  for (const autorun& a : pageStarts(found)) names.push_back(a.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"c", "e", "a", "d"}));
}

TEST(PageRows, RecentLoginsNewestFirstAtMost60) {
  std::vector<login> logins;
  for (int i = 0; i < 75; ++i) logins.push_back({std::to_string(i), "login", "user", "", "", ""});
  std::vector<login> shown = pageLoginList(logins);
  ASSERT_EQ(shown.size(), 60u);
  EXPECT_EQ(shown.front().Time, "74");
  EXPECT_EQ(shown.back().Time, "15");
  EXPECT_EQ(pageLoginList({logins[0], logins[1]}).front().Time, "1");
}

TEST(PageRows, HashedFilesNewestFirstByChangeElseByModification) {
  std::vector<fileInfo> files(5);
  files[0] = {"a.exe", 1, "", "", "2024-01-01T00:00:00Z", "2024-06-01T00:00:00Z", "", "aa", ""};
  files[1] = {"b.txt", 1, "", "", "2024-09-01T00:00:00Z", "", "", "", ""};  // not hashed
  files[2] = {"c.ps1", 1, "", "", "2024-07-01T00:00:00Z", "", "", "cc", ""};
  files[3] = {"d.dll", 1, "", "", "2024-08-01T00:00:00Z", "2024-06-01T00:00:00Z", "", "dd", ""};
  files[4] = {"e.bat", 1, "", "", "2024-02-01T00:00:00Z", "", "", "ee", ""};
  std::vector<std::string> paths;
  for (const fileInfo& f : pageFiles(files)) paths.push_back(f.Path);
  EXPECT_EQ(paths, (std::vector<std::string>{"c.ps1", "a.exe", "d.dll", "e.bat"}));
}

TEST(PageRows, CutAndDay) {
  struct {
    std::string in, cut, day;
  } cases[] = {
      {"2024-05-01T09:30:00Z", "2024-05-01T09:30:00Z", "2024-05-01 09:30:00"},
      {"2024-05-01T09:30:00+02:00", "2024-05-01T09:30:00+02:00", "2024-05-01 09:30:00+02:00"},
      {"ZZ", "ZZ", "Z"},
      {"", "", ""},
      {std::string(220, 'x'), std::string(220, 'x'), std::string(220, 'x')},
      {std::string(221, 'x'), std::string(220, 'x') + "\u2026", std::string(221, 'x')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cut(c.in), c.cut) << c.in;
    EXPECT_EQ(day(c.in), c.day) << c.in;
  }
}

TEST(PageRows, RunsFromFoldersUsersCanWriteNewestTraceOfEachProgramPerSource) {
  std::vector<started> runs = {
      {"prefetch", "C:\\Users\\Bob\\Downloads\\tool.exe", "2024-03-01T10:00:00Z", "", 4},
      {"prefetch", "C:\\USERS\\BOB\\DOWNLOADS\\TOOL.EXE", "2024-02-01T10:00:00Z", "",
       2},  // older, same program
      {"background activity", "C:\\Users\\Bob\\Downloads\\tool.exe", "2024-03-02T10:00:00Z", "bob", 0},
      {"started from the desktop", "C:\\Windows\\Temp\\x.exe", "2024-03-03T10:00:00Z", "bob", 1},
      {"prefetch", "C:\\Windows\\System32\\cmd.exe", "2024-03-04T10:00:00Z", "", 9},  // not writable
      {"compatibility cache (file time, not start time)", "C:\\Users\\Public\\c.exe", "2024-03-05T00:00:00Z",
       "", 0},                                              // a file's time, not a run
      {"prefetch", "C:\\Users\\Public\\y.exe", "", "", 1},  // no time
  };
  std::vector<std::string> shown;
  for (const started& r : pageUserRuns(runs, "C:\\Windows"))
    shown.push_back(r.Time + " " + r.Source + " " + r.Path);
  EXPECT_EQ(shown, (std::vector<std::string>{
                       "2024-03-03T10:00:00Z started from the desktop C:\\Windows\\Temp\\x.exe",
                       "2024-03-02T10:00:00Z background activity C:\\Users\\Bob\\Downloads\\tool.exe",
                       "2024-03-01T10:00:00Z prefetch C:\\Users\\Bob\\Downloads\\tool.exe",
                   }));
}
