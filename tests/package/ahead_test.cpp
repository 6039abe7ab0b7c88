#include "package/ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <string>

namespace {

// Many more chunks than buffers, of every size up to a buffer's, in parts that end in their
// own way: everything arrives once, in order, under its tag.
TEST(ahead, handsOnEveryChunkInOrderWithItsTagAndEnding) {
  constexpr size_t size = 16;
  ahead line(3, size);
  line.start([](ahead::filler& fill) {
    for (uint64_t part = 0; part < 50; ++part) {
      for (size_t n = 0; n <= size; ++n) {
        auto buf = fill.buffer();
        if (!buf) return;
        for (size_t i = 0; i < n; ++i) (*buf)[i] = std::byte(part + n + i);
        fill.publish(part, n);
      }
      fill.publish(part, 0, part % 2 ? endOfData() : error{{}, {}, 0, "part " + std::to_string(part)});
    }
  });
  for (uint64_t part = 0; part < 50; ++part) {
    for (size_t n = 0; n <= size; ++n) {
      ahead::chunk c = line.next();
      ASSERT_EQ(c.tag, part);
      ASSERT_EQ(c.data.size(), n);
      ASSERT_FALSE(c.ending);
      for (size_t i = 0; i < n; ++i) ASSERT_EQ(c.data[i], std::byte(part + n + i)) << part << "/" << n;
    }
    ahead::chunk end = line.next();
    EXPECT_TRUE(end.data.empty());
    ASSERT_TRUE(end.ending);
    EXPECT_EQ(atEnd(end.ending), part % 2 == 1);
  }
  EXPECT_TRUE(line.next().finished);
  EXPECT_TRUE(line.next().finished);
}

// A caller that gives up does not wait for a producer that would go on for ever, and a second
// run starts afresh.
TEST(ahead, stopEndsAProducerThatWaitsForABuffer) {
  ahead line(2, 8);
  std::atomic<bool> returned{false};
  line.start([&](ahead::filler& fill) {
    while (auto buf = fill.buffer()) fill.publish(7, buf->size());
    returned = true;
  });
  EXPECT_EQ(line.next().tag, 7u);
  auto began = std::chrono::steady_clock::now();
  line.stop();
  EXPECT_TRUE(returned);
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));

  line.start([](ahead::filler& fill) { fill.publish(9, 0, endOfData()); });
  ahead::chunk c = line.next();
  EXPECT_EQ(c.tag, 9u);
  EXPECT_TRUE(atEnd(c.ending));
}

// A producer that runs out of memory, or simply returns, still ends the caller's wait.
TEST(ahead, aProducerThatFailsOrReturnsEarlyIsSeenToEnd) {
  ahead line(2, 8);
  line.start([](ahead::filler& fill) {
    (void)fill.buffer();
    fill.publish(1, 3);
    throw std::bad_alloc();
  });
  EXPECT_EQ(line.next().data.size(), 3u);
  ahead::chunk failed = line.next();
  ASSERT_TRUE(failed.ending);
  EXPECT_EQ(failed.ending->msg, "out of memory");
  EXPECT_TRUE(line.next().finished);

  line.start([](ahead::filler&) {});
  EXPECT_TRUE(line.next().finished);
}

}  // namespace
