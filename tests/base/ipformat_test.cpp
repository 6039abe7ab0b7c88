#include "base/ipformat.h"

#include <gtest/gtest.h>

#include <vector>

TEST(IpFormat, CompressedLowerCaseForms) {
  struct {
    std::vector<uint8_t> bytes;
    std::string want;
  } cases[] = {
      {{192, 168, 1, 5}, "192.168.1.5"},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, "::1"},
      {std::vector<uint8_t>(16, 0), "::"},
      {{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0x1c, 0x2d, 0x3e, 0x4f, 0x5a, 0x6b, 0x7c, 0x8d},
       "fe80::1c2d:3e4f:5a6b:7c8d"},
      {{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1},
       "2001:db8:0:1::1"},                                                          // a lone zero group stays
      {{0x20, 0x01, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1}, "2001:0:0:1::1"},    // the longest run wins
      {{0x20, 0x01, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1}, "2001::1:0:0:1:1"},  // the first of equal runs
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 10, 0, 0, 1}, "10.0.0.1"},
      {{1, 2, 3}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ipText(c.bytes), c.want);
}
