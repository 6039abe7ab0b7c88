#include "base/utf16.h"

#include <gtest/gtest.h>

#include "kit/bytes.h"

TEST(Wide, DecodesLittleEndianUpToTheFirstZero) {
  struct {
    const char* what;
    std::vector<std::byte> data;
    std::string want;
  } cases[] = {
      {"empty", {}, ""},
      {"terminated", le16(u"abc\0"), "abc"},
      {"without terminating zero", le16(u"abc"), "abc"},
      {"stops at the first zero", le16(u"ab\0cd"), "ab"},
      {"last odd byte dropped", bytes({'a', 0, 'b'}), "a"},
      {"one byte only", bytes({'a'}), ""},
      {"letters beyond ASCII", le16(u"\u00e9\u20ac\u4e2d"), "\u00e9\u20ac\u4e2d"},
      {"surrogate pair", le16(u"\xD83D\xDE00!"), "\U0001F600!"},
      {"lone high surrogate at the end", le16(u"a\xD83D"), "a\uFFFD"},
      {"high surrogate before a letter", le16(u"\xD83Dx"), "\uFFFDx"},
      {"lone low surrogate", le16(u"\xDE00x"), "\uFFFDx"},
      {"two high surrogates", le16(u"\xD83D\xD83D\xDE00"), "\uFFFD\U0001F600"},
  };
  for (const auto& c : cases) EXPECT_EQ(wide(c.data), c.want) << c.what;
}

TEST(WideList, ReadsZeroTerminatedStringsUntilAnEmptyOne) {
  using list = std::vector<std::string>;
  struct {
    const char* what;
    std::vector<std::byte> data;
    list want;
  } cases[] = {
      {"closed by a double zero", le16(std::u16string_view(u"a\0b\0\0", 5)), list{"a", "b"}},
      {"without the closing empty string", le16(std::u16string_view(u"a\0b\0", 4)), list{"a", "b"}},
      {"last string without its zero", le16(std::u16string_view(u"ab\0cd", 5)), list{"ab", "cd"}},
      {"an empty string ends the list", le16(std::u16string_view(u"a\0\0b\0", 5)), list{"a"}},
      {"empty", {}, list{}},
      {"only the double zero", le16(std::u16string_view(u"\0\0", 2)), list{}},
      {"odd byte after the last string", bytes({'a', 0, 0, 0, 'b'}), list{"a"}},
      {"odd byte inside the last string", bytes({'a', 0, 'b', 0, 'c'}), list{"ab"}},
      {"longer strings", le16(std::u16string_view(u"first\0second one\0\0", 19)),
       list{"first", "second one"}},
  };
  for (const auto& c : cases) EXPECT_EQ(wideList(c.data), c.want) << c.what;
}

TEST(U16, MakesSystemTextWithoutNulCharacters) {
  struct {
    const char* what;
    std::string_view text;
    std::u16string want;
  } cases[] = {
      {"empty", "", u""},
      {"ASCII", "HKLM\\Software", u"HKLM\\Software"},
      {"NULs removed", std::string_view("a\0b\0", 4), u"ab"},
      {"two-byte letters", "\u00e9\u00fc", u"\u00e9\u00fc"},
      {"three-byte letter", "\u4e2d", u"\u4e2d"},
      {"outside the basic plane", "\U0001F600", u"\xD83D\xDE00"},
      {"invalid bytes as everywhere else",
       "a\xff\xfe"
       "b",
       u"a?b"},
      {"cut sequence at the end", "a\xe4\xb8", u"a?"},
  };
  for (const auto& c : cases) {
    std::u16string got = u16(c.text);
    EXPECT_EQ(got, c.want) << c.what;
    EXPECT_EQ(got.c_str()[got.size()], u'\0') << c.what;
  }
}

TEST(Narrow, KeepsEveryUnitAndReplacesLoneSurrogates) {
  struct {
    std::u16string_view units;
    std::string want;
  } cases[] = {
      {u"plain", "plain"},
      {std::u16string_view(u"a\0b", 3), std::string("a\0b", 3)},
      {u"\xD83D\xDE00", "\U0001F600"},
      {u"\xDE00\xD83D", "\uFFFD\uFFFD"},
      {u"x\xD800", "x\uFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(narrow(c.units), c.want);
}

TEST(U16, RoundTripsValidText) {
  for (std::string text : {"C:\\Users\\J\u00f6rg\\Desktop", "\u65e5\u672c\u8a9e \U0001F600 \u20ac", "x"})
    EXPECT_EQ(narrow(u16(text)), text);
}
