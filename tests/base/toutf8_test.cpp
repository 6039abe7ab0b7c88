#include "base/toutf8.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {
std::vector<std::byte> bytesOf(std::initializer_list<int> values) {
  std::vector<std::byte> out;
  for (int v : values) out.push_back(std::byte(v));
  return out;
}
}  // namespace

TEST(ToUTF8, DecodesUTF16WhenItLooksLikeItElseRepairsUTF8) {
  struct testCase {
    std::string what;
    std::vector<std::byte> in;
    std::string out;
  };
  std::vector<testCase> cases = {
      {"byte order mark", bytesOf({0xFF, 0xFE, 0x41, 0x00, 0x42, 0x00}), "AB"},
      {"second and fourth byte zero", bytesOf({0x41, 0x00, 0x42, 0x00}), "AB"},
      {"invalid byte in UTF-8", bytesOf({0x41, 0xFF, 0x42}), "A?B"},
      {"a run of invalid bytes gives one ?", bytesOf({0x41, 0xFF, 0xFE, 0x80, 0x42}), "A?B"},
      {"valid UTF-8 stays", bytesOf({0xC3, 0xA9, 0x74, 0xC3, 0xA9}), "\xC3\xA9t\xC3\xA9"},
      {"empty", {}, ""},
      {"one byte", bytesOf({0x41}), "A"},
      {"two bytes without a mark are not enough for UTF-16", bytesOf({0x41, 0x00}), "A\0"s},
      {"the mark alone", bytesOf({0xFF, 0xFE}), ""},
      {"a last odd byte is dropped", bytesOf({0x41, 0x00, 0x42, 0x00, 0x43}), "AB"},
      {"a last odd byte after the mark", bytesOf({0xFF, 0xFE, 0x41}), ""},
      {"a zero unit stays a character", bytesOf({0xFF, 0xFE, 0x00, 0x00, 0x41, 0x00}), "\0A"s},
      {"beyond ASCII", bytesOf({0xFF, 0xFE, 0xAC, 0x20, 0xE4, 0x00}), "\xE2\x82\xAC\xC3\xA4"},
      // U+1F600 as a surrogate pair: each half stands alone.
      {"surrogate halves", bytesOf({0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}), "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"a lone low surrogate", bytesOf({0xFF, 0xFE, 0x00, 0xDC, 0x41, 0x00}),
       "\xEF\xBF\xBD"
       "A"},
      {"a mark later on is a character", bytesOf({0x41, 0x00, 0x42, 0x00, 0xFF, 0xFE}), "AB\xEF\xBB\xBF"},
      {"UTF-16 needs the fourth byte zero too", bytesOf({0x41, 0x00, 0xFF, 0xFE}), "A\0?"s},
  };
  for (const auto& c : cases) EXPECT_EQ(toUTF8(c.in), c.out) << c.what;
}

TEST(ToUTF8, ReadsWmicStyleOutput) {
  std::u16string text = u"\uFEFFName  \r\nsvchost.exe\r\n";
  std::vector<std::byte> in;
  for (char16_t u : text) {
    in.push_back(std::byte(u & 0xFF));
    in.push_back(std::byte(u >> 8));
  }
  EXPECT_EQ(toUTF8(in), "Name  \r\nsvchost.exe\r\n");
}
