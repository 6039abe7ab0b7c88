#include "base/stamp.h"

#include <gtest/gtest.h>

using namespace std::chrono;

TEST(Stamp, WholeSecondsInUtcAndNothingUpTo1970) {
  struct {
    system_clock::time_point t;
    std::string want;
  } cases[] = {
      {system_clock::time_point{}, ""},
      {sys_days{1970y / 6 / 1}, ""},
      {sys_days{1970y / 12 / 31} + 23h + 59min + 59s, ""},
      {sys_days{1971y / 1 / 1}, "1971-01-01T00:00:00Z"},
      {sys_days{2024y / 1 / 31} + 14h + 25min + 2s + 999ms, "2024-01-31T14:25:02Z"},
      {sys_days{1960y / 1 / 1}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(stamp(c.t), c.want);
}
