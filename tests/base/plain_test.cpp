#include "base/plain.h"

#include <gtest/gtest.h>

TEST(Plain, LeavesOutThePathThatTheNoteNamesAlready) {
  struct {
    error e;
    std::string want;
  } cases[] = {
      {{"open", "C:\\Windows\\x.log", 5, "Access is denied"}, "Access is denied"},
      {{"", "C:\\x.log", 0, "locked"}, "locked"},
      {{"", "", 0, "not a regular file"}, "not a regular file"},
      {{"exec", "", 0, "executable file not found"}, "exec: executable file not found"},
  };
  for (const auto& c : cases) EXPECT_EQ(plain(c.e), c.want) << c.e.text();
}
