#include "app/flags.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

struct integerCase {
  std::string text;
  int64_t value;       // when reason is empty
  std::string reason;  // the error's text, else empty
};

const std::string syntax = "parse error", range = "value out of range";

const std::vector<integerCase> integerCases = {
    {"0", 0, ""},
    {"-0", 0, ""},
    {"+42", 42, ""},
    {"-42", -42, ""},
    {"0x1e", 30, ""},
    {"0X1E", 30, ""},
    {"0o17", 15, ""},
    {"0O17", 15, ""},
    {"017", 15, ""},
    {"0b101", 5, ""},
    {"0B101", 5, ""},
    {"-0x10", -16, ""},
    {"1_000", 1000, ""},
    {"0x_1f", 31, ""},
    {"0_7", 7, ""},
    {"9223372036854775807", std::numeric_limits<int64_t>::max(), ""},
    {"-9223372036854775808", std::numeric_limits<int64_t>::min(), ""},
    {"0x7fffffffffffffff", std::numeric_limits<int64_t>::max(), ""},
    {"", 0, syntax},
    {"+", 0, syntax},
    {"-", 0, syntax},
    {"+-1", 0, syntax},
    {" 1", 0, syntax},
    {"1 ", 0, syntax},
    {"0x", 0, syntax},
    {"0b", 0, syntax},
    {"08", 0, syntax},
    {"0b2", 0, syntax},
    {"0o8", 0, syntax},
    {"1e3", 0, syntax},
    {"1.5", 0, syntax},
    {"_1", 0, syntax},
    {"1_", 0, syntax},
    {"1__0", 0, syntax},
    {"0x_", 0, syntax},
    {"\xc3\xa9", 0, syntax},
    {"9223372036854775808", 0, range},
    {"-9223372036854775809", 0, range},
    {"18446744073709551616", 0, range},
    {"0xffffffffffffffff", 0, range},
    {"0x10000000000000000", 0, range},
    {"99999999999999999999x", 0, range},  // the overflow is met before the bad digit
};

TEST(flags, parsesIntegersWithAutomaticBase) {
  for (const integerCase& c : integerCases) {
    SCOPED_TRACE("\"" + c.text + "\"");
    auto n = parseInteger(c.text);
    if (c.reason.empty()) {
      ASSERT_TRUE(n.has_value()) << n.error().text();
      EXPECT_EQ(*n, c.value);
    } else {
      ASSERT_FALSE(n.has_value()) << *n;
      EXPECT_EQ(n.error().text(), c.reason);
    }
  }
}

TEST(flags, parsesBooleansInTheUsualSpellingsOnly) {
  for (const char* yes : {"1", "t", "T", "TRUE", "true", "True"}) EXPECT_EQ(parseBoolean(yes), true) << yes;
  for (const char* no : {"0", "f", "F", "FALSE", "false", "False"}) EXPECT_EQ(parseBoolean(no), false) << no;
  for (const char* bad : {"", "yes", "tRUE", "2", " true", "on"}) {
    auto b = parseBoolean(bad);
    ASSERT_FALSE(b.has_value()) << bad;
    EXPECT_EQ(b.error().text(), "parse error");
  }
}

struct restCase {
  std::vector<std::string> args;
  std::vector<std::string> rest;
  size_t optionArgs;
};

TEST(flags, returnsTheArgumentsAfterTheOptions) {
  const std::vector<restCase> cases = {
      {{}, {}, 0},
      {{"-v"}, {}, 1},
      {{"x", "-v"}, {"x", "-v"}, 0},
      {{"-v", "x", "-v"}, {"x", "-v"}, 1},
      {{"-name", "-v", "x"}, {"x"}, 2},
      {{"--", "--", "-v"}, {"--", "-v"}, 0},
      {{"-v", "-", "y"}, {"-", "y"}, 1},
      {{"-name=", ""}, {""}, 1},
      {{"-v", "--"}, {}, 1},
      {{"-name", "--"}, {}, 2},  // the value of -name, not the end of the options
      {{"-name", "--", "--"}, {}, 2},
  };
  for (const restCase& c : cases) {
    std::string name;
    bool v = false;
    flagSet flags;
    flags.text("name", name);
    flags.boolean("v", v);
    auto parsed = flags.parse(c.args);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().text();
    EXPECT_FALSE(parsed->help);
    EXPECT_EQ(parsed->rest, c.rest);
    EXPECT_EQ(parsed->optionArgs, c.optionArgs);
  }
}

TEST(flags, helpIsNoError) {
  bool v = false;
  flagSet flags;
  flags.boolean("v", v);
  // The request ends the parsing where it stands: options before it are set, nothing
  // after it is looked at, not even a bad option.
  for (std::vector<std::string> args :
       {std::vector<std::string>{"-h"}, {"--help=no"}, {"-v", "-help", "-bogus"}, {"--h", "extra"}}) {
    v = false;
    auto parsed = flags.parse(args);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().text();
    EXPECT_TRUE(parsed->help);
    EXPECT_TRUE(parsed->rest.empty());
    EXPECT_EQ(v, args[0] == "-v");
  }
  // An option of that name is an option like any other.
  bool h = false;
  flags.boolean("h", h);
  auto parsed = flags.parse(std::vector<std::string>{"-h"});
  ASSERT_TRUE(parsed.has_value());
  EXPECT_FALSE(parsed->help);
  EXPECT_TRUE(h);
}

}  // namespace
