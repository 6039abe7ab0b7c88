#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>

#include "collect/fileslice.h"
#include "collect/primitives.h"
#include "collect/readfile.h"
#include "kit/stalling.h"

using namespace std::chrono_literals;

TEST(Tail, StartsWithAWholeLineWhenTheFileWasLonger) {
  struct {
    std::string data;
    int64_t n;
    std::string want;
  } cases[] = {
      {"ab\ncd\nef\n", 5, "ef\n"},
      {"ab\ncd\nef\n", 100, "ab\ncd\nef\n"},
      {"ab\ncd\nef\n", 9, "ab\ncd\nef\n"},
      {"ab\ncd\nef\n", 3, ""},  // the only line feed ends the piece
      {"abcdef", 3, "def"},     // no line feed: all is kept
      {"ab\ncd\nef\n", 0, ""},
      {"", 10, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << quoted(c.data) << " n " << c.n);
    collection col;
    fileBytes got = tail(col.put("log.txt", c.data), c.n);
    EXPECT_EQ(got.data, c.want);
    EXPECT_FALSE(got.err.has_value()) << got.err->text();
  }
}

TEST(Small, ReadsUpToTheMaximum) {
  struct {
    int64_t max;
    std::string want;
  } cases[] = {{4, "0123"}, {10, "0123456789"}, {100, "0123456789"}, {0, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.max);
    collection col;
    fileBytes got = small(col.put("data.bin", "0123456789"), c.max);
    EXPECT_EQ(got.data, c.want);
    EXPECT_FALSE(got.err.has_value()) << got.err->text();
  }
}

TEST(SmallAndTail, ReturnTheOpenErrorWithoutData) {
  collection col;
  for (const auto& read : {small, tail}) {
    fileBytes missing = read(col.at("absent.txt"), 100, readWait);
    ASSERT_TRUE(missing.err.has_value());
    EXPECT_TRUE(missing.err->notFound()) << missing.err->text();
    fileBytes folder = read(col.folder("dir"), 100, readWait);
    ASSERT_TRUE(folder.err.has_value());
    EXPECT_EQ(folder.err->text(), "not a regular file");
    EXPECT_TRUE(missing.data.empty() && folder.data.empty());
  }
  EXPECT_TRUE(col.notes().empty());
}

TEST(FileSlice, EndsAtItsBoundWhileTheFileGoesOn) {
  collection col;
  std::string path = col.put("growing.log", std::string(300 * 1024, 'x'));
  auto f = osFile::openRead(path);
  ASSERT_TRUE(f);
  fileSlice slice(std::move(*f), 200 * 1024 + 7);
  std::vector<std::byte> buf(128 * 1024);
  size_t total = 0;
  for (;;) {
    readResult got = slice.read(buf);
    total += got.n;
    if (got.err) {
      EXPECT_TRUE(atEnd(got.err)) << got.err->text();
      // The end comes with the last bytes, not one read later.
      EXPECT_EQ(got.n, 200u * 1024 + 7 - 128 * 1024);
      break;
    }
  }
  EXPECT_EQ(total, 200u * 1024 + 7);
}

TEST(ReadPatiently, AStalledReadKeepsTheBytesBeforeIt) {
  auto stalled = std::make_shared<stallingSource>("first lines\n");
  std::string data;
  auto err = readPatiently(stalled, 30ms, {}, [&](std::span<const std::byte> piece) {
    data.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    return true;
  });
  stalled->release();
  EXPECT_EQ(data, "first lines\n");
  ASSERT_TRUE(err.has_value());
  EXPECT_EQ(err->text(), "no data for 30ms");
}
