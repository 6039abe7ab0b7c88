#include "collectors/files/webrules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::chrono_literals;

TEST(WebRules, PlacesBelowTheSystemDrive) {
  EXPECT_EQ(iisLogRoot("C:\\"), "C:\\inetpub\\logs\\LogFiles");
  EXPECT_EQ(iisLogRoot("D:"), "D:\\inetpub\\logs\\LogFiles");
  EXPECT_EQ(webFolders("C:\\"),
            (std::vector<std::string>{
                "C:\\inetpub\\wwwroot",
                "C:\\xampp\\htdocs",
                "C:\\wamp64\\www",
                "C:\\Program Files\\Microsoft\\Exchange Server\\V15\\FrontEnd\\HttpProxy",
                "C:\\Program Files\\Microsoft\\Exchange Server\\V15\\ClientAccess",
                "C:\\Program Files\\Common Files\\Microsoft Shared\\Web Server Extensions",
            }));
}

TEST(WebRules, ScriptsByTheEndOfTheirName) {
  for (const char* n :
       {"a.asp", "a.ASPX", "a.ashx", "a.asmx", "a.php", "a.php5", "a.phtml", "a.jsp", "a.jspx", "a.cfm"})
    EXPECT_TRUE(webScript(n)) << n;
  for (const char* n : {"a.html", "a.php55", "a.aspx.txt", "a.js", "php", "a.jspf", ""})
    EXPECT_FALSE(webScript(n)) << n;
}

TEST(WebRules, LogsNewestFirstWithinTheBudget) {
  auto at = std::chrono::system_clock::time_point{} + 1000h;
  constexpr int64_t mib = 1 << 20;
  std::vector<logFile> logs = {
      {"old", at, 600 * mib}, {"new", at + 2h, 600 * mib}, {"mid", at + 1h, 600 * mib}, {"mid2", at + 1h, 1}};
  newestFirst(logs);
  std::vector<std::string> order;
  for (const auto& l : logs) order.push_back(l.p);
  EXPECT_EQ(order, (std::vector<std::string>{"new", "mid", "mid2", "old"}));

  struct {
    std::vector<int64_t> sizes;
    int64_t budget;
    size_t want;
  } cases[] = {
      {{600 * mib, 600 * mib, 600 * mib}, logBudget, 1},
      {{600 * mib, 600 * mib, 600 * mib}, logBudgetQuick, 0},
      {{logBudget}, logBudget, 1},  // exactly the budget leaves it at zero
      {{logBudget + 1}, logBudget, 0},
      {{1, 2, 3}, logBudget, 3},
      {{}, logBudget, 0},
      {{300 * mib, 800 * mib, 1}, logBudget, 1},  // the walk ends at the first that does not fit
  };
  for (const auto& c : cases) {
    std::vector<logFile> list;
    for (int64_t n : c.sizes) list.push_back({"x", at, n});
    EXPECT_EQ(logsWithin(list, c.budget), c.want) << c.sizes.size() << " logs, budget " << c.budget;
  }
}

TEST(WebRules, PathsBelowTheLogFolder) {
  struct {
    const char* folder;
    const char* path;
    const char* want;
  } cases[] = {
      {"C:\\inetpub\\logs\\LogFiles", "C:\\inetpub\\logs\\LogFiles\\W3SVC1\\u_ex240501.log",
       "W3SVC1\\u_ex240501.log"},
      {"C:\\inetpub\\logs\\LogFiles\\", "C:\\inetpub\\logs\\LogFiles\\u.log", "u.log"},
      {"C:\\inetpub\\logs\\LogFiles", "C:\\inetpub\\logs\\LogFilesOld\\u.log",
       "C:\\inetpub\\logs\\LogFilesOld\\u.log"},
      {"C:\\inetpub\\logs\\LogFiles", "D:\\u.log", "D:\\u.log"},
  };
  for (const auto& c : cases) EXPECT_EQ(relativeTo(c.folder, c.path), c.want) << c.path;
}
