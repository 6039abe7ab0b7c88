#include "collectors/persist/linktext.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "base/text.h"
#include "kit/bytes.h"

namespace {

void append(std::vector<std::byte>& out, const std::vector<std::byte>& more) {
  for (std::byte b : more) out.push_back(b);
}

void le32(std::vector<std::byte>& out, uint32_t n) {
  for (int i = 0; i < 4; ++i) out.push_back(std::byte((n >> (8 * i)) & 0xFF));
}

void ascii(std::vector<std::byte>& out, std::string_view text) {
  for (char c : text) out.push_back(std::byte(c));
}

// A shortcut as Explorer writes one: the header, a target ID list, the link information
// with an ANSI local path, and the arguments as counted UTF-16.
std::vector<std::byte> shortcut(std::string_view localPath, std::u16string_view arguments) {
  std::vector<std::byte> out;
  le32(out, 0x4C);
  append(out, bytes({0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                     0x46}));
  le32(out, 0xA3);  // has an ID list, link information, arguments; Unicode strings
  le32(out, 0x20);  // archive
  out.resize(76);   // three times, size, icon, show command, hot key: all zero
  out[60] = std::byte(1);
  append(out, bytes({0x14, 0x00, 0x12, 0x00, 0x1F, 0x50, 0xE0, 0x4F, 0xD0, 0x20, 0xEA, 0x3A,
                     0x69, 0x10, 0xA2, 0xD8, 0x08, 0x00, 0x2B, 0x30, 0x30, 0x9D, 0x00, 0x00}));
  const uint32_t infoHeader = 0x1C, volumeSize = 0x11;
  uint32_t pathAt = infoHeader + volumeSize;
  uint32_t infoSize = pathAt + static_cast<uint32_t>(localPath.size()) + 2;
  le32(out, infoSize);
  le32(out, infoHeader);
  le32(out, 1);  // a volume and a local path
  le32(out, infoHeader);
  le32(out, pathAt);
  le32(out, 0);
  le32(out, pathAt + static_cast<uint32_t>(localPath.size()) + 1);
  le32(out, volumeSize);
  le32(out, 3);  // fixed disk
  le32(out, 0x5A2B1C0D);
  le32(out, 0x10);
  out.push_back(std::byte(0));
  ascii(out, localPath);
  out.push_back(std::byte(0));
  out.push_back(std::byte(0));
  out.push_back(std::byte(static_cast<uint8_t>(arguments.size())));
  out.push_back(std::byte(0));
  append(out, le16(arguments));
  le32(out, 0);
  return out;
}

std::vector<std::byte> of(std::string_view text) {
  std::vector<std::byte> out;
  ascii(out, text);
  return out;
}

}  // namespace

TEST(LinkText, AShortcutGivesItsArgumentsAndItsPath) {
  EXPECT_EQ(linkText(shortcut("C:\\Users\\Public\\run.exe", u"-w hidden -q update")),
            "-w hidden -q update | C:\\Users\\Public\\run.exe");
}

// Text that lies at an odd place is found by the second pass.
TEST(LinkText, UTF16AtEitherAlignment) {
  std::vector<std::byte> odd = bytes({0x07});
  append(odd, le16(u"C:\\odd\\place.exe"));
  append(odd, bytes({0x00, 0x00, 0x07}));
  append(odd, le16(u"C:\\even.exe /x"));
  EXPECT_EQ(linkText(odd), "C:\\even.exe /x | C:\\odd\\place.exe");
}

TEST(LinkText, PiecesLongerThanFiveWithASeparatorTrimmedAndKeptTwice) {
  struct {
    std::string what;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"nothing", "", ""},
      {"five characters with a slash", std::string("a/b/c\0\0", 7), ""},
      {"six characters with a slash", std::string("a/b/cd\0", 7), "a/b/cd"},
      {"no separator", std::string("abcdefgh\0", 9), ""},
      {"blanks around do not count", std::string("   a b c   \0", 12), ""},
      {"trimmed", std::string("  a b cd  \0", 11), "a b cd"},
      {"a backslash", std::string("\x01x\\yyyy\x02", 8), "x\\yyyy"},
      {"duplicates stay", std::string("C:\\a.exe\0C:\\a.exe", 17), "C:\\a.exe | C:\\a.exe"},
  };
  for (const auto& c : cases) EXPECT_EQ(linkText(of(c.bytes)), c.text) << c.what;
}

TEST(LinkText, OnlyTheFirstFortyASCIIRunsCount) {
  std::string text;
  for (int i = 0; i < 45; ++i) text += strf("run %02d", i) + std::string(1, '\0');
  text += std::string("C:\\late.exe", 11);
  std::string got = linkText(of(text));
  EXPECT_NE(got.find("run 00 | run 01"), std::string::npos) << got;
  EXPECT_TRUE(endsWith(got, "run 39")) << got;
}

TEST(LinkText, CutAfterFifteenHundredCharacters) {
  std::u16string many;
  for (int i = 0; i < 20'000; ++i) many += u"C:\\a b\x01";
  std::string got = linkText(le16(many));
  EXPECT_EQ(codePoints(got), 1501u);
  EXPECT_TRUE(startsWith(got, "C:\\a b | C:\\a b | "));
  EXPECT_TRUE(endsWith(got, "…"));
}

// A shortcut of random bytes, a megabyte of it, gives readable text or nothing.
TEST(LinkText, RandomBytesGiveReadableTextOfBoundedLength) {
  std::mt19937 random(7);
  for (size_t size : {size_t{1}, size_t{2}, size_t{3}, size_t{77}, size_t{4096}, size_t{1} << 20}) {
    std::vector<std::byte> junk(size);
    for (std::byte& b : junk) b = std::byte(random() & 0xFF);
    std::string got = linkText(junk);
    EXPECT_LE(codePoints(got), 1501u) << size;
    EXPECT_EQ(validUTF8(got), got) << size;
    for (char c : got.substr(0, got.size() >= 3 && endsWith(got, "…") ? got.size() - 3 : got.size()))
      EXPECT_TRUE(c >= 0x20 && c <= 0x7e) << size;
  }
}
