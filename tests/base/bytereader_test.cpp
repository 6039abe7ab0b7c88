#include "base/bytereader.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {
std::vector<std::byte> bytesOf(std::initializer_list<int> values) {
  std::vector<std::byte> out;
  for (int v : values) out.push_back(static_cast<std::byte>(v));
  return out;
}
}  // namespace

TEST(byteReader, readsLittleEndianNumbersInOrder) {
  auto data = bytesOf(
      {0x01, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01, 0xAA, 0xBB});
  byteReader r(data);
  EXPECT_EQ(r.u8(), 0x01);
  EXPECT_EQ(r.u16(), 0x1234);
  EXPECT_EQ(r.u32(), 0x12345678u);
  EXPECT_EQ(r.u64(), 0x0123456789ABCDEFull);
  EXPECT_EQ(r.left(), 2u);
  auto rest = r.take(2);
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest.data(), data.data() + 15);
  EXPECT_EQ(r.left(), 0u);
  EXPECT_TRUE(r.take(0).empty());
  EXPECT_FALSE(r.failed);
}

// A record cut anywhere: the read that does not fit gives zero, and so does every read after
// it, even one that would fit in what is left.
TEST(byteReader, aReadPastTheEndFailsForGood) {
  auto data = bytesOf({0xFF, 0xFF, 0xFF, 0x07, 0x09});
  struct {
    const char* what;
    size_t skipped;
    uint64_t (*read)(byteReader&);
  } cases[] = {
      {"u16 with one byte left", 4, [](byteReader& r) -> uint64_t { return r.u16(); }},
      {"u32 with three left", 2, [](byteReader& r) -> uint64_t { return r.u32(); }},
      {"u64 with five left", 0, [](byteReader& r) -> uint64_t { return r.u64(); }},
      {"u8 at the end", 5, [](byteReader& r) -> uint64_t { return r.u8(); }},
      {"take of more than is left", 1, [](byteReader& r) -> uint64_t { return r.take(5).size(); }},
      {"skip of a huge count", 0, [](byteReader& r) -> uint64_t { return r.skip(SIZE_MAX), 0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    byteReader r(data);
    r.skip(c.skipped);
    ASSERT_FALSE(r.failed);
    EXPECT_EQ(c.read(r), 0u);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.left(), 0u);
    r.pos = 0;  // even a reader moved back stays failed
    EXPECT_EQ(r.u8(), 0u);
    EXPECT_TRUE(r.take(1).empty());
    EXPECT_TRUE(r.failed);
  }
}

// A parser that moves to an offset the file gave, past the end of its bytes: nothing is left
// there and the read fails, as one that runs off the end does.
TEST(byteReader, aPlacePastTheEndHoldsNothing) {
  auto data = bytesOf({1, 2, 3, 4, 5, 6, 7, 8});
  byteReader r(std::span<const std::byte>(data).first(4));
  r.pos = 6;
  EXPECT_EQ(r.left(), 0u);
  EXPECT_EQ(r.u16(), 0u);
  EXPECT_TRUE(r.failed);
}

TEST(byteReader, nothingToReadIsNoFailureUntilARead) {
  byteReader r(std::span<const std::byte>{});
  EXPECT_EQ(r.left(), 0u);
  EXPECT_TRUE(r.take(0).empty());
  EXPECT_FALSE(r.failed);
  EXPECT_EQ(r.u32(), 0u);
  EXPECT_TRUE(r.failed);
}
