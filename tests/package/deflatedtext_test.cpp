#include "package/deflatedtext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// What the reader gives back, read in pieces of `piece` bytes.
std::string readBack(source& in, size_t piece) {
  std::string out, buf(piece, '\0');
  for (;;) {
    readResult r = in.read(std::as_writable_bytes(std::span(buf)));
    out.append(buf, 0, r.n);
    if (r.err) {
      EXPECT_TRUE(atEnd(r.err)) << r.err->text();
      return out;
    }
  }
}

// Lines that repeat with small changes, as records do, so that the deflater refers back
// across the joints of its pieces; and a counter, so that a line out of place shows.
std::string recordLines(size_t bytes) {
  std::string text;
  for (int i = 0; text.size() < bytes; ++i)
    text += "{\"app\":\"C:\\\\Users\\\\bob\\\\AppData\\\\Local\\\\Temp\\\\tool" + std::to_string(i % 37) +
            ".exe\",\"row\":" + std::to_string(i) + "}\n";
  return text;
}

TEST(DeflatedText, GivesBackWhatWasAppendedAcrossPieces) {
  struct testCase {
    const char* name;
    size_t bytes, line, readPiece;
  };
  const testCase cases[] = {
      {"nothing", 0, 100, 4096},
      {"less than a piece", 5000, 100, 4096},
      {"several pieces, in lines", size_t{3} << 20 | 12345, 0, 65536},
      {"a piece and a little, read in small bites", (size_t{1} << 20) + 77, 0, 7},
      {"one append larger than a piece", size_t{5} << 20, size_t{5} << 20, 1 << 20},
  };
  for (const testCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = recordLines(c.bytes);
    deflatedText kept(size_t{64} << 20);
    if (c.line == 0) {
      for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at) + 1;
        ASSERT_TRUE(kept.append(std::string_view(text).substr(at, end - at)));
        at = end;
      }
    } else {
      for (size_t at = 0; at < text.size(); at += c.line)
        ASSERT_TRUE(kept.append(std::string_view(text).substr(at, c.line)));
    }
    EXPECT_EQ(kept.size(), text.size());
    auto reader = std::move(kept).reader();
    ASSERT_TRUE(reader) << reader.error().text();
    std::string back = readBack(**reader, c.readPiece);
    EXPECT_EQ(back.size(), text.size());
    EXPECT_TRUE(back == text);
  }
}

TEST(DeflatedText, RefusesTextPastItsBoundAndKeepsWhatCameBefore) {
  // Text that does not compress, so the bound is met soon.
  std::string noise;
  uint32_t x = 12345;
  for (int i = 0; i < (3 << 20); ++i) noise += static_cast<char>((x = x * 1664525 + 1013904223) >> 24);
  deflatedText kept(size_t{1} << 20);
  size_t taken = 0, refused = 0;
  for (size_t at = 0; at < noise.size(); at += 4096) {
    if (kept.append(std::string_view(noise).substr(at, 4096)))
      taken += 4096;
    else
      ++refused;
  }
  EXPECT_GT(refused, 0u);
  EXPECT_LT(taken, noise.size());
  auto reader = std::move(kept).reader();
  ASSERT_TRUE(reader);
  EXPECT_TRUE(readBack(**reader, 65536) == noise.substr(0, taken));
}

}  // namespace
