#include "engine/plan.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(Plan, QuickLeavesOutTheTimelineAndFullAddsTheRegistryFiles) {
  std::vector<planEntry> table;
  for (int i = 1; i <= 13; ++i) table.push_back({{std::to_string(i), 60s, nullptr}, planned::always});
  table.push_back({{"14", 600s, nullptr}, planned::unlessQuick});
  table.push_back({{"15", 720s, nullptr}, planned::withFull});

  auto upTo13 = [](std::vector<std::string> more) {
    std::vector<std::string> names;
    for (int i = 1; i <= 13; ++i) names.push_back(std::to_string(i));
    names.insert(names.end(), more.begin(), more.end());
    return names;
  };
  struct {
    bool quick, full;
    std::vector<std::string> want;
  } cases[] = {
      {false, false, upTo13({"14"})},
      {true, false, upTo13({})},
      {false, true, upTo13({"14", "15"})},
      {true, true, upTo13({"15"})},
  };
  for (const auto& c : cases) {
    options o;
    o.quick = c.quick;
    o.full = c.full;
    std::vector<std::string> names;
    for (const job& j : jobsFor(table, o)) names.push_back(j.name);
    EXPECT_EQ(names, c.want) << "quick " << c.quick << ", full " << c.full;
  }
}
