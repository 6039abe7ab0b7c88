#include "base/isotime.h"

#include <gtest/gtest.h>

#include <string>

TEST(IsoTime, FormsAndWhatTheyHold) {
  struct {
    std::string text;
    bool clock, seconds;
    char mark;
    int64_t ticks;
    isoZone z;
    int64_t since1970;  // seconds
  } cases[] = {
      {"2024-05-02", false, false, 0, 0, isoZone::none, 1714608000},
      {"2024-05-02 08:15", true, false, 0, 0, isoZone::none, 1714637700},
      {"2024-05-02T08:15:30Z", true, true, 0, 0, isoZone::utc, 1714637730},
      {"2024-05-02T08:15:30.1234567890Z", true, true, '.', 1234567, isoZone::utc, 1714637730},
      {"2024-05-02T08:15:30,5", true, true, ',', 5000000, isoZone::none, 1714637730},
      {"2024-05-02T10:15:30+02:00", true, true, 0, 0, isoZone::offset, 1714637730},
      {"2024-05-02T03:15:30-0500", true, true, 0, 0, isoZone::offset, 1714637730},
      {"2016-12-31T23:59:60Z", true, true, 0, 0, isoZone::utc, 1483228800},
      {"1969-12-31T23:59:59Z", true, true, 0, 0, isoZone::utc, -1},
  };
  for (const auto& c : cases) {
    std::optional<isoTime> t = readIsoTime(c.text);
    ASSERT_TRUE(t.has_value()) << c.text;
    EXPECT_EQ(t->clock, c.clock) << c.text;
    EXPECT_EQ(t->seconds, c.seconds) << c.text;
    EXPECT_EQ(t->fractionMark, c.mark) << c.text;
    EXPECT_EQ(t->ticks, c.ticks) << c.text;
    EXPECT_EQ(t->zone, c.z) << c.text;
    EXPECT_EQ(t->secondsSince1970(), c.since1970) << c.text;
  }
}

TEST(IsoTime, RefusesWhatIsNotATime) {
  for (const char* text : {"",
                           "2024",
                           "2024-05",
                           "2024-5-02",
                           "2024-05-02T",
                           "2024-05-02T08",
                           "2024-05-02T08:1",
                           "2024-05-02T08:15:3",
                           "2024-05-02t08:15:30Z",
                           "2024-05-02T08:15:30.",
                           "2024-05-02T08:15:30.Z",
                           "2024-05-02T08:15:30Zx",
                           "2024-05-02T08:15:30+01",
                           "2024-05-02T08:15:30+24:00",
                           "2024-05-02T08:15:30+01:60",
                           "2024-02-30",
                           "2023-02-29T00:00:00Z",
                           "2024-13-01",
                           "2024-05-02T24:00:00Z",
                           "2024-05-02T08:60:00Z",
                           "2024-05-02T08:15:61Z",
                           "2024-05-02Z",
                           "yesterday",
                           "２０２４-05-02"})
    EXPECT_FALSE(readIsoTime(text).has_value()) << text;
}

// Every look stays inside the text, even when what lies after it would make a time.
TEST(IsoTime, ReadsNothingPastItsText) {
  const std::string whole = "2024-05-02T08:15:30.1234567+01:00";
  for (size_t n = 0; n < whole.size(); ++n) {
    std::optional<isoTime> t = readIsoTime(std::string_view(whole).substr(0, n));
    bool complete = n == 10 || n == 16 || n == 19 || (n >= 21 && n <= 27);
    EXPECT_EQ(t.has_value(), complete) << n;
  }
}
