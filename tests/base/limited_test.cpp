#include "base/limited.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace {
std::vector<std::byte> counting(size_t n, size_t from) {
  std::vector<std::byte> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = std::byte(static_cast<unsigned char>(from + i));
  return out;
}
}  // namespace

TEST(Limited, KeepsTheFirstMaxBytesAndTakesEveryWriteWhole) {
  struct testCase {
    std::string what;
    size_t max;
    std::vector<size_t> writes;
    size_t kept;
  };
  std::vector<testCase> cases = {
      {"nothing written", 10, {}, 0},
      {"below the cap", 10, {3, 4}, 7},
      {"exactly the cap", 10, {6, 4}, 10},
      {"a write that crosses the cap is cut", 10, {4, 4, 4}, 10},
      {"writes after the cap are dropped", 10, {10, 1, 5}, 10},
      {"empty writes", 10, {0, 2, 0}, 2},
      {"no room at all", 0, {5}, 0},
  };
  for (const auto& c : cases) {
    limited buf(c.max);
    size_t written = 0;
    for (size_t n : c.writes) {
      EXPECT_EQ(buf.Write(counting(n, written)), n) << c.what;
      written += n;
    }
    EXPECT_EQ(buf.size(), c.kept) << c.what;
    EXPECT_EQ(std::vector<std::byte>(buf.bytes().begin(), buf.bytes().end()), counting(c.kept, 0)) << c.what;
  }
}

TEST(Limited, TakeHandsOverTheContentAndLeavesItEmpty) {
  limited buf(4);
  buf.Write(counting(6, 0));
  EXPECT_EQ(buf.take(), counting(4, 0));
  EXPECT_TRUE(buf.empty());
  // The cap counts what is held now, so an emptied buffer takes up to max again.
  buf.Write(counting(3, 9));
  EXPECT_EQ(buf.take(), counting(3, 9));
}
