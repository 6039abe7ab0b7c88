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
