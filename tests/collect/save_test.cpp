#include <gtest/gtest.h>

#include <thread>

#include "collect/cmd.h"
#include "collect/primitives.h"
#include "helpers/helperprogram.h"
#include "win/paths.h"

using namespace std::chrono;

namespace {
// "# program args\n# <time>\n", and what follows it.
struct stored {
  std::string first, second, rest;
};

stored split(const std::string& entry) {
  size_t one = entry.find('\n');
  size_t two = entry.find('\n', one + 1);
  if (one == std::string::npos || two == std::string::npos) return {entry, "", ""};
  return {entry.substr(0, one), entry.substr(one + 1, two - one - 1), entry.substr(two + 1)};
}

bool looksLikeStamp(const std::string& line) {
  return line.size() == 22 && line.starts_with("# 20") && line[6] == '-' && line[12] == 'T' &&
         line.back() == 'Z';
}
}  // namespace

TEST(Save, StoresWhatTheProgramGaveBehindAHeader) {
  struct testCase {
    std::string what;
    std::vector<std::string> args;  // of printbytes
    bool kept;
    std::string output;
    std::vector<std::string> notes;
  };
  std::vector<testCase> cases = {
      {"output", {"5", "ab"}, true, "ababa", {}},
      {"no output, no error", {"0"}, true, "", {}},
      {"output and an error: stored, not noted", {"3", "ab", "4"}, true, "aba", {}},
      {"an error without output: noted, not stored",
       {"0", "x", "3"},
       false,
       "",
       {"printbytes: exit status 3"}},
  };
  for (const auto& c : cases) {
    collection run;
    auto got = runCaptured(helperProgram("printbytes"), c.args, 60s, {});
    EXPECT_EQ(keepOutput(*run.s, "system/out.txt", "printbytes", c.args, got), c.output) << c.what;
    EXPECT_EQ(run.notes(), c.notes) << c.what;
    auto entries = run.packaged();
    ASSERT_EQ(entries.count("system/out.txt"), c.kept ? 1u : 0u) << c.what;
    if (!c.kept) continue;
    std::string joined;
    for (size_t i = 0; i < c.args.size(); ++i) joined += (i > 0 ? " " : "") + c.args[i];
    stored s = split(entries["system/out.txt"]);
    EXPECT_EQ(s.first, "# printbytes " + joined) << c.what;
    EXPECT_TRUE(looksLikeStamp(s.second)) << s.second;
    EXPECT_EQ(s.rest, c.output) << c.what;
  }
}

TEST(Save, InvalidOutputIsStoredAndReturnedAsUTF8) {
  collection run;
  captured got{{std::byte{'o'}, std::byte{0xFF}, std::byte{'k'}}, std::nullopt};
  EXPECT_EQ(keepOutput(*run.s, "x.txt", "tool", {}, got), "o?k");
  EXPECT_EQ(split(run.packaged()["x.txt"]).rest, "o?k");
}

TEST(Save, AProgramThisWindowsDoesNotHaveLeavesNothing) {
  collection run;
  EXPECT_EQ(save(*run.s, "system/none.txt", 60s, "quillmor-no-such-tool", {"/all"}), "");
  captured missing{{}, programNotFound("driverquery")};
  EXPECT_EQ(keepOutput(*run.s, "system/drivers.txt", "driverquery", {}, missing), "");
  EXPECT_TRUE(run.notes().empty());
  EXPECT_TRUE(run.entryNames().empty());
}

TEST(Save, AFailureToStoreIsNotedAndTheOutputStillReturned) {
  collection run;
  ASSERT_TRUE(run.r->b->close("").has_value());
  captured got{{std::byte{'h'}, std::byte{'i'}}, std::nullopt};
  EXPECT_EQ(keepOutput(*run.s, "users/net.txt", "net", {"user"}, got), "hi");
  ASSERT_EQ(run.notes().size(), 1u);
  EXPECT_TRUE(run.notes()[0].starts_with("users/net.txt: ")) << run.notes()[0];
}
