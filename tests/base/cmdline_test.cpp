#include "base/cmdline.h"

#include <gtest/gtest.h>

#include "kit/quoting_cases.h"

namespace {

TEST(cmdline, quotesForTheStandardSplitting) {
  for (const quotingCase& c : quotingCases) {
    EXPECT_EQ(quoteArg(c.arg), c.quoted) << "[" << c.arg << "]";
  }
}

TEST(cmdline, joinsWithSingleBlanks) {
  EXPECT_EQ(joinArgs(std::vector<std::string>{}), "");
  EXPECT_EQ(joinArgs(std::vector<std::string>{"", "-out", "C:\\my cases\\", "-elevated"}),
            "\"\" -out \"C:\\my cases\\\\\" -elevated");
}

}  // namespace
