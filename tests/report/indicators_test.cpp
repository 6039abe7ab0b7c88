#include "report/indicators.h"

#include <gtest/gtest.h>

#include "collect/primitives.h"

namespace {

std::string hashOf(char c) { return std::string(64, c); }

conn to(const std::string& remote) {
  conn c;
  c.Proto = remote.starts_with("[") ? "tcp6" : "tcp";
  c.Local = "10.0.0.5:50000";
  c.Remote = remote;
  c.State = "established";
  return c;
}

process proc(int64_t pid, const std::string& sha) {
  process p;
  p.PID = pid;
  p.Name = "p.exe";
  p.SHA256 = sha;
  return p;
}

// The indicators are read as the report reads them, once the steps can no longer publish.
indicatorList indicatorsOf(run& r, const std::vector<lead>& sorted) {
  r.closeRecords();
  return indicators(r, sorted);
}

}  // namespace

// Most connection records first; equal counts by text; only public addresses, without
// brackets or ports.
TEST(Indicators, PublicAddressesByHowOftenTheyWereSeen) {
  struct addressCase {
    const char* what;
    std::vector<std::string> remotes;
    std::vector<std::string> addresses;
  };
  const addressCase cases[] = {
      {"more records first",
       {"198.51.100.2:443", "203.0.113.7:443", "203.0.113.7:80"},
       {"203.0.113.7", "198.51.100.2"}},
      {"equal counts by text", {"203.0.113.7:443", "198.51.100.2:443"}, {"198.51.100.2", "203.0.113.7"}},
      {"private, loopback and missing addresses",
       {"10.1.2.3:445", "127.0.0.1:80", "", "[::1]:443", "192.168.1.1:53"},
       {}},
      {"IPv6 without brackets", {"[2001:4860::8888]:443"}, {"2001:4860::8888"}},
      {"not host and port", {"203.0.113.7", "2001:4860::8888"}, {}},
  };
  for (const auto& c : cases) {
    collection run;
    run.r->publish("test", [&](recordLists& l) {
      for (const std::string& remote : c.remotes) l.conns.push_back(to(remote));
    });
    EXPECT_EQ(indicatorsOf(*run.r, {}).addresses, c.addresses) << c.what;
  }
}

TEST(Indicators, AtMostThreeHundredAddresses) {
  collection c;
  c.r->publish("test", [](recordLists& l) {
    for (int i = 0; i < 310; ++i) l.conns.push_back(to(strf("8.8.%d.%d:443", i / 200, i % 200 + 1)));
    l.conns.push_back(to("9.9.9.9:53"));
    l.conns.push_back(to("9.9.9.9:53"));
  });
  auto found = indicatorsOf(*c.r, {});
  ASSERT_EQ(found.addresses.size(), 300u);
  EXPECT_EQ(found.addresses.front(), "9.9.9.9");
}

// A process counts when a lead that is not "low" names it as "PID <n>,".
TEST(Indicators, ProcessesNamedByLeadsThatMatter) {
  struct leadCase {
    const char* what;
    lead named;
    std::vector<std::string> hashes;
  };
  const leadCase cases[] = {
      {"medium lead", {"medium", "t", "w", {"PID 12, C:\\x.exe"}, "processes.jsonl"}, {hashOf('a')}},
      {"high lead, later line",
       {"high", "t", "w", {"other", "PID 123, y"}, "processes.jsonl"},
       {hashOf('b')}},
      {"low lead", {"low", "t", "w", {"PID 12, C:\\x.exe"}, "processes.jsonl"}, {}},
      {"PID 1 is not PID 12", {"high", "t", "w", {"PID 1, z"}, "processes.jsonl"}, {}},
      {"no comma", {"high", "t", "w", {"PID 12 z"}, "processes.jsonl"}, {}},
  };
  for (const auto& c : cases) {
    collection run;
    run.r->publish("test", [](recordLists& l) {
      l.procs = {proc(12, hashOf('a')), proc(123, hashOf('b')), proc(7, "")};
    });
    EXPECT_EQ(indicatorsOf(*run.r, {c.named}).hashes, c.hashes) << c.what;
  }
}

// Flagged recent files and whole samples count too; each digest once, in ascending order.
TEST(Indicators, FlaggedFilesAndWholeSamplesEachHashOnce) {
  collection c({}, 4096);

  fileInfo flagged{.Path = "C:\\Users\\a\\x.ps1", .SHA256 = hashOf('c'), .Flag = "script in a user folder"};
  fileInfo unflagged{.Path = "C:\\Users\\a\\y.txt", .SHA256 = hashOf('d')};
  fileInfo flaggedNoHash{.Path = "C:\\Users\\a\\z.exe", .Flag = "program in a user folder"};
  c.r->publish("test", [&](recordLists& l) {
    l.procs = {proc(40, hashOf('c'))};
    l.files = {flagged, unflagged, flaggedNoHash};
  });
  ASSERT_TRUE(c.r->b->bytes("samples/C/x.exe.sample", "MZ whole"));
  EXPECT_FALSE(c.r->b->bytes("samples/C/big.exe.sample", std::string(8192, 'M')));
  ASSERT_TRUE(c.r->b->bytes("other/x.exe", "MZ not a sample"));
  lead l{"high", "t", "w", {"PID 40, x"}, "processes.jsonl"};
  auto items = c.r->b->items();
  ASSERT_EQ(items.size(), 3u);
  ASSERT_FALSE(items[1].Truncated.empty());

  std::vector<std::string> expected = {hashOf('c'), items[0].SHA256};
  std::sort(expected.begin(), expected.end());
  auto found = indicatorsOf(*c.r, {l});
  EXPECT_EQ(found.hashes, expected);
  EXPECT_EQ(indicatorText(found), expected[0] + "\n" + expected[1] + "\n");
}

TEST(Indicators, TheTextHasAddressesThenHashesOrOneLineFeed) {
  EXPECT_EQ(indicatorText({}), "\n");
  EXPECT_EQ(indicatorText({{"203.0.113.7", "198.51.100.2"}, {hashOf('e')}}),
            "203.0.113.7\n198.51.100.2\n" + hashOf('e') + "\n");
}
