#include <gtest/gtest.h>

#include "collect/primitives.h"
#include "collect/readfile.h"
#include "collectors/host/netconfig.h"
#include "win/paths.h"

namespace {

// The prefix is the test's own, so its hosts file may be planted; it is put back at the end.
class plantedHosts {
 public:
  explicit plantedHosts(std::string_view text) {
    before_ = small(path, 1 << 20).data;
    ok_ = put(text);
  }
  ~plantedHosts() { (void)put(before_); }
  bool ok() const { return ok_; }
  const std::string path = joinPath(place().system, "drivers\\etc\\hosts");

 private:
  bool put(std::string_view text) const {
    (void)removeFile(path);
    return writeSmallFile(path, std::as_bytes(std::span(text))).has_value();
  }
  std::string before_;
  bool ok_ = false;
};

}  // namespace

// Both cases plant the one hosts file of the prefix, so they run one after the other in
// one test: ctest runs the tests of a program side by side.
TEST(StepNetConfig, SavesTheProgramsOutputsAndJudgesTheHostsFile) {
  {
    plantedHosts hosts("127.0.0.1 localhost\r\n127.0.0.1 update.microsoft.com\r\n# 127.0.0.1 eset.com\r\n");
    ASSERT_TRUE(hosts.ok());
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
  }
  // A hosts file of 50 MB is judged by its first 2 MiB and kept by its last 2 MiB: bounded
  // work and a bounded copy, whatever its size.
  std::string text = "127.0.0.1 update.microsoft.com\r\n";
  text.resize(50'000'000, '#');
  text += "\r\n127.0.0.1 avast.com\r\n";
  plantedHosts hosts(text);
  ASSERT_TRUE(hosts.ok());
  collection c;
  stepNetConfig(*c.s);
  auto leads = c.r->leads.sorted();
  ASSERT_EQ(leads.size(), 1u);
  EXPECT_EQ(leads[0].Evidence, std::vector<std::string>{"127.0.0.1 update.microsoft.com"});
  auto entries = c.packaged();
  EXPECT_EQ(entries["network/hosts"].size(), 2u << 20);
  EXPECT_TRUE(entries["network/hosts"].ends_with("127.0.0.1 avast.com\r\n"));
}
