#include "base/saturate.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(Saturate, ASumThatDoesNotFitStopsAtTheEnd) {
  constexpr int64_t most = INT64_MAX, least = INT64_MIN;
  struct {
    int64_t a, b, sum;
  } signedCases[] = {
      {1, 2, 3},          {most - 1, 1, most},       {most, 80LL << 20, most}, {most - 5, most, most},
      {least, -1, least}, {least + 5, least, least}, {most, least, -1},        {-(80LL << 20), 80LL << 20, 0},
  };
  for (const auto& c : signedCases) EXPECT_EQ(saturatingAdd(c.a, c.b), c.sum) << c.a << " + " << c.b;

  struct {
    uint64_t a, b, sum;
  } unsignedCases[] = {
      {UINT64_MAX - 1, 1, UINT64_MAX},
      {UINT64_MAX, 1, UINT64_MAX},
      {UINT64_MAX / 2 + 1, UINT64_MAX / 2 + 1, UINT64_MAX},
      {0, 0, 0},
  };
  for (const auto& c : unsignedCases) EXPECT_EQ(saturatingAdd(c.a, c.b), c.sum) << c.a << " + " << c.b;
}
