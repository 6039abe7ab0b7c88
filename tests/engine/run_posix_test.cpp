#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "engine/run.h"

using namespace std::chrono;

namespace {

// Runs the test in a time zone with daylight saving time and puts the old one back.
class InBerlin : public testing::Test {
 protected:
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) old = tz;
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
  }
  void TearDown() override {
    if (old) {
      setenv("TZ", old->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  std::optional<std::string> old;
};

}  // namespace

TEST_F(InBerlin, SinceKeepsTheWallClockTimeAcrossDaylightSavingChanges) {
  struct {
    sys_time<milliseconds> start;
    int64_t days;
    sys_time<milliseconds> want;
  } cases[] = {
      // 12:00 summer time back to 12:00 winter time: one hour less than ten whole days
      {sys_days{2024y / 4 / 5} + 10h + 250ms, 10, sys_days{2024y / 3 / 26} + 11h + 250ms},
      // 12:00 winter time back to 12:00 summer time
      {sys_days{2024y / 11 / 5} + 11h, 10, sys_days{2024y / 10 / 26} + 10h},
      {sys_days{2024y / 7 / 20} + 10h, 30, sys_days{2024y / 6 / 20} + 10h},
      {sys_days{2024y / 3 / 1} + 11h, 1, sys_days{2024y / 2 / 29} + 11h},
  };
  for (const auto& c : cases) {
    options o;
    o.days = c.days;
    run r(o, c.start);
    EXPECT_EQ(r.start, c.start);
    EXPECT_EQ(r.since, c.want) << c.days;
  }
}
