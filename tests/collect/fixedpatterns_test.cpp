#include "collect/fixedpatterns.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "collect/patterns.h"

namespace {

TEST(FixedPatterns, EveryPatternOfTheProgramCompiles) {
  // Linking badCommand brings in the detection tables; later tables join the same way.
  EXPECT_EQ(badCommand(""), "");
  EXPECT_GE(fixedPatterns().size(), 17u);
  status compiled = compileFixedPatterns();
  EXPECT_TRUE(compiled) << compiled.error().text();
}

TEST(FixedPatterns, NamesThePatternThatDoesNotCompile) {
  patternTable table;
  fixedPattern good{"good", "(?i)abc", table};
  fixedPattern broken{"unclosed group", "(?i)(abc", table};
  fixedPattern later{"later", "x", table};
  status compiled = table.compileAll();
  ASSERT_FALSE(compiled);
  EXPECT_EQ(compiled.error().msg, "the pattern \"unclosed group\" does not compile: missing ): (?i)(abc");
  EXPECT_TRUE(good.found("xxABCxx"));
  EXPECT_FALSE(broken.found("abc"));
}

TEST(FixedPatterns, FirstUseFromSeveralTasksAtOnce) {
  patternTable table;
  fixedPattern word{"word", R"re(\bkinsing\b)re", table};
  std::atomic<int> found{0};
  std::vector<std::thread> tasks;
  for (int i = 0; i < 8; ++i)
    tasks.emplace_back([&] {
      if (word.found("run kinsing now") && !word.found("kinsings")) ++found;
    });
  for (std::thread& t : tasks) t.join();
  EXPECT_EQ(found, 8);
}

}  // namespace
