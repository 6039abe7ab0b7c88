#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/stamp.h"
#include "collect/primitives.h"
#include "collectors/files/machine.h"
#include "collectors/files/web.h"
#include "collectors/files/webrules.h"
#include "kit/folderlink.h"

using namespace std::chrono_literals;

namespace {

fileTime daysAgo(int days) {
  return std::chrono::time_point_cast<fileTime::duration>(std::chrono::system_clock::now() - 24h * days);
}

std::string logLines(const std::string& tag, int lines) {
  std::string text = "#Software: Microsoft Internet Information Services 10.0\n";
  for (int i = 0; i < lines; ++i) text += "2024-05-01 10:00:00 GET /" + tag + " 200\n";
  return text;
}

std::vector<std::string> aiNames(run& r) {
  std::vector<std::string> names;
  for (const aiLog& l : r.closeRecords().ai) names.push_back(l.name);
  return names;
}

std::vector<std::string> under(const std::map<std::string, std::string>& entries, const std::string& prefix) {
  std::vector<std::string> names;
  for (const auto& [name, data] : entries)
    if (name.starts_with(prefix)) names.push_back(name);
  return names;
}

const char* const shellPage =
    "<%@ Page Language=\"C#\" %><% eval(Request.Item[\"cmd\"]); %>";  // runs what the visitor sends
const char* const phpShell = "<?php @eval(base64_decode($_POST['z'])); ?>";
const char* const cleanPage = "<%@ Page Language=\"C#\" %><html><body>Welcome</body></html>";

}  // namespace

TEST(StepWeb, CopiesTheLogsOfTheWindowNewestFirstAndHandsTheTwoNewestToTheAIFolder) {
  plantedDisk disk;
  collection c;
  c.r->since = std::chrono::system_clock::now() - 24h * 7;
  disk.put("logs/W3SVC1/u_ex3.log", logLines("three", 3), daysAgo(3));
  disk.put("logs/W3SVC1/u_ex1.log", logLines("one", 1), daysAgo(1));
  disk.put("logs/W3SVC2/u_ex2.log", logLines("two", 2), daysAgo(2));
  disk.put("logs/W3SVC2/u_ex30.log", logLines("old", 30), daysAgo(30));  // before the window

  collectWeb(*c.s, {disk.at("logs"), {}});
  EXPECT_EQ(c.s->notes().found, "3 logs, 0 scripts checked");
  EXPECT_EQ(c.notes(), std::vector<std::string>{});
  EXPECT_EQ(aiNames(*c.r), (std::vector<std::string>{"iis-u_ex1.log", "iis-u_ex2.log"}));
  ASSERT_EQ(c.r->closeRecords().ai.size(), 2u);
  EXPECT_EQ(c.r->closeRecords().ai[0].data, logLines("one", 1));
  auto entries = c.packaged();
  EXPECT_EQ(under(entries, "logs/"),
            (std::vector<std::string>{"logs/iis/W3SVC1/u_ex1.log", "logs/iis/W3SVC1/u_ex3.log",
                                      "logs/iis/W3SVC2/u_ex2.log"}));
  EXPECT_EQ(entries["logs/iis/W3SVC1/u_ex3.log"], logLines("three", 3));
}

// The budget counts each log's whole size; -quick gives 64 MiB.
TEST(StepWeb, LogsBeyondTheBudgetAreLeftOutWithANote) {
  plantedDisk disk;
  options quick;
  quick.quick = true;
  collection c(quick);
  c.r->since = std::chrono::system_clock::now() - 24h * 7;
  disk.putSparse("logs/W3SVC1/u_new.log", 40LL << 20, "newest\n", daysAgo(1));
  disk.putSparse("logs/W3SVC1/u_mid.log", 40LL << 20, "middle\n", daysAgo(2));
  disk.put("logs/W3SVC1/u_small.log", "small\n", daysAgo(3));  // would fit, but comes after one that did not

  collectWeb(*c.s, {disk.at("logs"), {}});
  EXPECT_EQ(c.s->notes().found, "3 logs, 0 scripts checked");
  EXPECT_EQ(c.notes(), std::vector<std::string>{"older web server logs were left out"});
  EXPECT_EQ(aiNames(*c.r), std::vector<std::string>{"iis-u_new.log"});
  auto entries = c.packaged();
  EXPECT_EQ(under(entries, "logs/"), std::vector<std::string>{"logs/iis/W3SVC1/u_new.log"});
  EXPECT_EQ(entries["logs/iis/W3SVC1/u_new.log"].size(), size_t{40} << 20);
}

TEST(StepWeb, FindsWebShellsAndNewExchangePagesAndSamplesThem) {
  plantedDisk disk;
  plantedDisk elsewhere;
  collection c;
  c.r->since = std::chrono::system_clock::now() - 24h * 7;
  auto old = daysAgo(400);
  auto recent = daysAgo(1);
  std::string shell = disk.put("wwwroot/shell.aspx", shellPage, old);
  disk.put("wwwroot/index.aspx", cleanPage, old);
  disk.put("wwwroot/style.css", phpShell, recent);  // no script by its name: not read
  std::string deep = disk.put("wwwroot/app/deep/x.PHP5", phpShell, recent);
  disk.put("wwwroot/big.php", std::string(4 << 20, ' ') + phpShell, recent);  // too large to be read
  std::string fresh = disk.put("Exchange/FrontEnd/HttpProxy/owa/auth/errorFE.aspx", cleanPage, recent);
  disk.put("Exchange/FrontEnd/HttpProxy/owa/auth/logon.aspx", cleanPage, old);
  // A shell behind a link to a folder elsewhere is not reached through the link.
  elsewhere.put("hidden.aspx", shellPage, recent);
  ASSERT_TRUE(makeFolderLink(disk.at("wwwroot/linked"), elsewhere.path()).has_value());

  collectWeb(*c.s, {disk.at("nologs"), {disk.at("wwwroot"), disk.at("nothing"), disk.at("Exchange")}});
  removeFolderLink(disk.at("wwwroot/linked"));
  EXPECT_EQ(c.s->notes().found, "0 logs, 5 scripts checked");
  EXPECT_EQ(c.notes(), std::vector<std::string>{});
  EXPECT_EQ(leadLines(*c.r), (std::vector<std::string>{
                                 "high | Web page that runs commands from a visitor | samples | " + deep +
                                     ", changed " + stamp(recent),
                                 "high | Web page that runs commands from a visitor | samples | " + shell +
                                     ", changed " + stamp(old),
                                 "medium | New page in a folder of Exchange | samples | " + fresh +
                                     ", changed " + stamp(recent),
                             }));
  auto entries = c.packaged();
  EXPECT_EQ(under(entries, "samples/"),
            (std::vector<std::string>{"samples/web-errorFE.aspx.sample", "samples/web-shell.aspx.sample",
                                      "samples/web-x.PHP5.sample"}));
  EXPECT_EQ(entries["samples/web-shell.aspx.sample"], shellPage);
}

TEST(StepWeb, ScriptsAreScannedUntilTheStepIsStopped) {
  plantedDisk disk;
  collection c;
  disk.put("wwwroot/shell.aspx", shellPage);
  c.s->stop.request_stop();
  collectWeb(*c.s, {disk.at("wwwroot"), {disk.at("wwwroot")}});
  EXPECT_EQ(c.s->notes().found, "0 logs, 0 scripts checked");
  EXPECT_TRUE(c.r->leads.sorted().empty());
}
