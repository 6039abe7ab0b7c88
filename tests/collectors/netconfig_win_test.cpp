#include <gtest/gtest.h>

#include "collect/primitives.h"
#include "collect/readfile.h"
#include "collectors/host/netconfig.h"
#include "win/paths.h"

// The prefix is the test's own, so its hosts file may be planted and put back.
TEST(StepNetConfig, SavesTheProgramsOutputsAndJudgesTheHostsFile) {
  std::string hosts = joinPath(place().system, "drivers\\etc\\hosts");
  std::string before = small(hosts, 1 << 20).data;
  {
    std::string planted = before + "\r\n127.0.0.1 update.microsoft.com\r\n# 127.0.0.1 eset.com\r\n";
    ASSERT_TRUE(writeSmallFile(hosts, std::as_bytes(std::span(planted))).has_value() ||
                (removeFile(hosts).has_value() &&
                 writeSmallFile(hosts, std::as_bytes(std::span(planted))).has_value()));
  }
  collection c;
  stepNetConfig(*c.s);
  auto leads = c.r->leads.sorted();
  ASSERT_EQ(leads.size(), 1u);
  EXPECT_EQ(leads[0].Title, "Changed address of an update or security site");
  EXPECT_EQ(leads[0].Evidence, std::vector<std::string>{"127.0.0.1 update.microsoft.com"});
  EXPECT_EQ(c.s->notes().found, "");
  auto entries = c.packaged();
  EXPECT_TRUE(entries.contains("network/hosts"));
  // Wine has ipconfig; its output comes behind the header that names the command.
  EXPECT_TRUE(entries["network/addresses.txt"].starts_with("# ipconfig /all\n"))
      << entries["network/addresses.txt"];
  (void)removeFile(hosts);
  (void)writeSmallFile(hosts, std::as_bytes(std::span(before)));
}
