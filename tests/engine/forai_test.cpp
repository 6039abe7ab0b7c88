#include <gtest/gtest.h>

#include <string>

#include "engine/run.h"

namespace {

struct cutCase {
  const char* what;
  std::string log;
  std::string kept;  // empty: no entry at all
};

TEST(ForAI, KeepsTheEndOfALogFromALineStart) {
  const std::string window(aiLogCap, 'w');
  // The window of the last aiLogCap bytes begins with "t\nab\n".
  const std::string tail = std::string(aiLogCap - 5, 't');
  const cutCase cases[] = {
      {"an empty log", "", ""},
      {"a short log stays whole", "a\nb\n", "a\nb\n"},
      {"exactly the cap stays whole", window, window},
      {"over the cap without a line feed: the last bytes", "head" + window, window},
      {"over the cap: from the first line feed in the window", std::string(200, 'h') + "cut\nab\n" + tail,
       "ab\n" + tail},
      {"one overlong line ending the log: nothing whole is left",
       "head" + std::string(aiLogCap - 1, 'l') + "\n", ""},
  };
  for (const auto& c : cases) {
    run r(options{});
    r.forAI("Event logs", "events-system.jsonl", c.log);
    const std::vector<aiLog>& ai = r.closeRecords().ai;
    if (c.kept.empty()) {
      EXPECT_TRUE(ai.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(ai.size(), 1u) << c.what;
    EXPECT_EQ(ai[0].name, "events-system.jsonl") << c.what;
    EXPECT_EQ(ai[0].data.size(), c.kept.size()) << c.what;
    EXPECT_TRUE(ai[0].data == c.kept) << c.what;
  }
}

TEST(ForAI, KeepsLogsOfTheSameNameInOrder) {
  run r(options{});
  r.forAI("Websites", "iis-u_ex.log", "first\n");
  r.forAI("Websites", "iis-u_ex.log", "second\n");
  const std::vector<aiLog>& ai = r.closeRecords().ai;
  ASSERT_EQ(ai.size(), 2u);
  EXPECT_EQ(ai[0].data, "first\n");
  EXPECT_EQ(ai[1].data, "second\n");
}

}  // namespace
