#include "app/console.h"

#include <gtest/gtest.h>

#include "kit/tempfile.h"

namespace {

bool atConsole() { return true; }
bool notAtConsole() { return false; }

struct pauseCase {
  const char* what;
  bool yes;
  bool (*console)();
  std::string input;
  std::string prompt;  // what pause prints
  std::string left;    // what it leaves unread
};

const std::string prompt = "\nPress Enter to close. ";

TEST(console, pausesOnlyForAPersonAtTheConsole) {
  const std::vector<pauseCase> cases = {
      {"reads one line", false, atConsole, "typed\nnext line\n", prompt, "next line\n"},
      {"enter alone", false, atConsole, "\n\n", prompt, "\n"},
      {"input ends without a line feed", false, atConsole, "no line feed", prompt, ""},
      {"input already at its end", false, atConsole, "", prompt, ""},
      {"-yes", true, atConsole, "typed\n", "", "typed\n"},
      {"input is a file or pipe", false, notAtConsole, "typed\n", "", "typed\n"},
  };
  for (const pauseCase& c : cases) {
    SCOPED_TRACE(c.what);
    tempFile in(c.input), out;
    options o;
    o.yes = c.yes;
    pause(o, in.get(), out.get(), c.console);
    EXPECT_EQ(out.contents(), c.prompt);
    EXPECT_EQ(in.rest(), c.left);
  }
}

// A file or pipe gets the UTF-8 bytes as they are, after what the stream held before.
TEST(console, writesFilesByteForByte) {
  tempFile out;
  std::fputs("before ", out.get());
  writeText(out.get(),
            "Writing to E:\\Beweisst\xc3\xbc"
            "cke\\\xe2\x82\xac\xf0\x9f\x98\x80\n");
  printText(out.get(), "  File      %s\n", "C:\\caf\xc3\xa9.zip");
  writeText(out.get(), std::string("a\0b\xff", 4));
  EXPECT_EQ(out.contents(),
            "before Writing to E:\\Beweisst\xc3\xbc"
            "cke\\\xe2\x82\xac\xf0\x9f\x98\x80\n"
            "  File      C:\\caf\xc3\xa9.zip\n" +
                std::string("a\0b\xff", 4));
}

TEST(console, keepsTheLowestProcessors) {
  struct maskCase {
    uint64_t mask;
    int most;
    uint64_t kept;
  };
  const std::vector<maskCase> cases = {
      {0b1111, 2, 0b11},
      {0b1010'0100, 2, 0b0010'0100},
      {0b11, 2, 0b11},
      {0b1000, 2, 0b1000},
      {0, 2, 0},
      {uint64_t{1} << 63 | 1, 2, uint64_t{1} << 63 | 1},
      {~uint64_t{0}, 2, 0b11},
      {0b111, 1, 0b1},
  };
  for (const maskCase& c : cases) EXPECT_EQ(keepProcessors(c.mask, c.most), c.kept) << c.mask;
}

}  // namespace
