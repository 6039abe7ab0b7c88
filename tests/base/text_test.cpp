#include "base/text.h"

#include <gtest/gtest.h>

using namespace std::chrono;

TEST(Text, DurationsReadLikePeopleWriteThem) {
  struct {
    nanoseconds d;
    std::string want;
  } cases[] = {
      {0s, "0s"},         {240s, "4m0s"},           {1250ms, "1.25s"},
      {40ms, "40ms"},     {1h + 10ms, "1h0m0.01s"}, {3min + 2500ms, "3m2.5s"},
      {10s, "10s"},       {1500ns, "1.5\u00b5s"},   {999ns, "999ns"},
      {-1500ms, "-1.5s"}, {25h, "25h0m0s"},
  };
  for (const auto& c : cases) EXPECT_EQ(durationText(c.d), c.want) << c.d.count();
}

TEST(Text, DurationsRoundToTheirUnit) {
  EXPECT_EQ(durationText(1234567us, 10ms), "1.23s");
  EXPECT_EQ(durationText(1235ms, 10ms), "1.24s");
  EXPECT_EQ(durationText(4ms, 10ms), "0s");
  EXPECT_EQ(durationText(5ms, 10ms), "10ms");
}

TEST(Text, InvalidUtf8BecomesOneQuestionMarkPerRun) {
  struct {
    std::string in, want;
  } cases[] = {
      {"plain", "plain"},
      {"a\xff\xfe"
       "b",
       "a?b"},
      {"\xc3\xa4", "\xc3\xa4"},   // valid two-byte letter
      {"\xc3", "?"},              // cut sequence at the end
      {"\xed\xa0\x80x", "?x"},    // an encoded surrogate is not UTF-8
      {"\xc0\xaf", "?"},          // overlong slash
      {"\xf4\x90\x80\x80", "?"},  // beyond U+10FFFF
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(validUTF8(c.in), c.want);
}

// Each view may end before the bytes behind it: a sequence is judged by the view alone.
TEST(Text, Utf8SequenceLooksOnlyInsideItsText) {
  const std::string behind = "a\xc3\xa4\xe2\x82\xac";
  struct {
    std::string_view text;
    size_t want;
  } cases[] = {
      {std::string_view(behind.data(), 0), 0},  // empty, though an "a" follows in memory
      {std::string_view(), 0},
      {std::string_view(behind.data(), 1), 1},
      {std::string_view(behind.data() + 1, 1), 0},  // the second byte lies past the end
      {std::string_view(behind.data() + 1, 2), 2},
      {std::string_view(behind.data() + 3, 2), 0},
      {std::string_view(behind.data() + 3, 3), 3},
      {"\xf0\x9f\x98\x80", 4},
      {"\x80", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8Sequence(c.text), c.want) << quoted(c.text);
}

TEST(Text, QuotedEscapes) {
  EXPECT_EQ(quoted("a\"b\\c\n"), "\"a\\\"b\\\\c\\n\"");
  EXPECT_EQ(quoted("x\x01"), "\"x\\x01\"");
}

TEST(Text, StrfGrowsBeyondItsFirstBuffer) {
  std::string big(1000, 'x');
  EXPECT_EQ(strf("<%s>", big.c_str()), "<" + big + ">");
  EXPECT_EQ(strf("%-6s|%2d", "ab", 7), "ab    | 7");
}

TEST(Text, TrimmedLinesSplitAtLineFeedsAndTrimEachLine) {
  using lines = std::vector<std::string>;
  EXPECT_EQ(trimmedLines(""), lines{""});
  EXPECT_EQ(trimmedLines("one"), lines{"one"});
  EXPECT_EQ(trimmedLines(" a \r\n\tb\r\n"), (lines{"a", "b", ""}));
  EXPECT_EQ(trimmedLines("\n\n"), (lines{"", "", ""}));
}
