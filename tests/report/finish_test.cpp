#include "report/finish.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "collect/primitives.h"

TEST(Finish, WritesTheLeadsMostImportantFirstOrAnEmptyList) {
  {
    collection c;
    EXPECT_EQ(finish(*c.r), std::vector<std::string>{});
    EXPECT_EQ(c.packaged()["leads.json"], "[]\n");
  }
  collection c;
  c.r->leads.add("medium", "Worth a look", "Why.", "a.txt", "one");
  c.r->leads.add("high", "Look first", "Why.", "b.txt", "two");
  EXPECT_EQ(finish(*c.r), std::vector<std::string>{});
  auto leads = nlohmann::json::parse(c.packaged()["leads.json"]);
  ASSERT_EQ(leads.size(), 2u);
  EXPECT_EQ(leads[0]["title"], "Look first");
  EXPECT_EQ(leads[1]["title"], "Worth a look");
}

// Evidence that used up the limit leaves the summary its own room; beyond that, a note.
TEST(Finish, TheSummaryHasRoomAfterTheEvidenceUsedTheLimit) {
  const int64_t limit = 4096;
  collection c({}, limit);
  ASSERT_TRUE(c.r->b->bytes("evidence.bin", std::string(limit, 'x')));
  EXPECT_FALSE(c.r->b->bytes("more.bin", "y"));
  c.r->leads.add("high", "Look first", "Why.", "evidence.bin", "x");
  EXPECT_EQ(finish(*c.r), std::vector<std::string>{});
  EXPECT_TRUE(c.packaged().contains("leads.json"));

  collection full({}, limit);
  full.r->b->raiseLimit(-(limit + (80LL << 20)));  // nothing fits even after the raise
  EXPECT_EQ(finish(*full.r), std::vector<std::string>{"leads.json: size limit reached"});
}
