#include "base/ipformat.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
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

TEST(SplitHostPort, TheFormsEndpointWritesAndNothingElse) {
  using parts = std::optional<std::pair<std::string, std::string>>;
  struct {
    std::string text;
    parts want;
  } cases[] = {
      {"203.0.113.7:443", parts{{"203.0.113.7", "443"}}},
      {"[2001:db8::5]:443", parts{{"2001:db8::5", "443"}}},
      {"[::]:0", parts{{"::", "0"}}},
      {"host.example:80", parts{{"host.example", "80"}}},
      {":80", parts{{"", "80"}}},
      {"203.0.113.7:", parts{{"203.0.113.7", ""}}},
      {"2001:db8::5", std::nullopt},  // a bare IPv6 address: its colons are no port
      {"[2001:db8::5]", std::nullopt},
      {"[2001:db8::5:443", std::nullopt},
      {"203.0.113.7", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = splitHostPort(c.text);
    parts have = got ? parts{{std::string(got->first), std::string(got->second)}} : std::nullopt;
    EXPECT_EQ(have, c.want) << c.text;
  }
}
