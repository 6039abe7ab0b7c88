#include <gtest/gtest.h>

#include "base/filetime.h"

TEST(filetimeText, writesAllSevenDigitsInUTC) {
  struct {
    uint64_t ticks;
    const char* text;
  } cases[] = {
      {0, ""},
      {116444736000000000ULL, ""},  // 1970-01-01 itself
      {116444736000000001ULL, "1970-01-01T00:00:00.0000001Z"},
      {134418907011234567ULL, "2026-12-16T10:31:41.1234567Z"},
      {125963423999999999ULL, "2000-02-29T23:59:59.9999999Z"},
      {2650467743999999999ULL, "9999-12-31T23:59:59.9999999Z"},
      {2650467744000000000ULL, ""},  // forged: no calendar text holds it
      {UINT64_MAX, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(filetimeText(c.ticks), c.text) << c.ticks;
}

// A file table's times are shown as they are, also those set back to before 1970 or to zero.
TEST(filetimeText, asItIsFromThe1601OnWhichTheCountBegins) {
  struct {
    uint64_t ticks;
    const char* text;
  } cases[] = {
      {0, "1601-01-01T00:00:00.0000000Z"},
      {1, "1601-01-01T00:00:00.0000001Z"},
      {997488000000000ULL, "1604-02-29T12:00:00.0000000Z"},
      {31292352000000000ULL, "1700-03-01T00:00:00.0000000Z"},  // 1700 had no February 29
      {116444735999999999ULL, "1969-12-31T23:59:59.9999999Z"},
      {116444736000000000ULL, "1970-01-01T00:00:00.0000000Z"},
      {134418907011234567ULL, "2026-12-16T10:31:41.1234567Z"},
      {2650467743999999999ULL, "9999-12-31T23:59:59.9999999Z"},
      {2650467744000000000ULL, ""},
      {UINT64_MAX, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(filetimeTextAsIs(c.ticks), c.text) << c.ticks;
}
