#include "base/uniquehandle.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int> closed;

struct countedTraits {
  using type = int;
  static constexpr int invalid() { return -1; }
  static void close(int h) { closed.push_back(h); }
};
using counted = uniqueHandle<countedTraits>;

}  // namespace

TEST(UniqueHandle, ClosesEveryHeldHandleExactlyOnce) {
  closed.clear();
  {
    counted a(3), b(4), none;
    EXPECT_TRUE(a);
    EXPECT_FALSE(none);
    b = std::move(a);  // 4 is closed, 3 moves over
    EXPECT_FALSE(a);
    EXPECT_EQ(b.get(), 3);
    counted c(std::move(b));
    b = std::move(b);  // an empty self-move closes nothing
    c.reset(5);        // 3 is closed
    EXPECT_EQ(c.release(), 5);
    none = counted(6);
  }  // 6 closed; 5 was released and never closed
  EXPECT_EQ(closed, (std::vector<int>{4, 3, 6}));
}
