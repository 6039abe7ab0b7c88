#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "base/text.h"
#include "kit/access_win.h"
#include "kit/plant.h"
#include "sys/file.h"
#include "sys/process.h"
#include "win/paths.h"

namespace {

struct ranCollection {
  int64_t status = -1;
  std::string output;  // standard output and error together
};

// A real collection run without steps, as its own process with QUILLMOR_PASSWORD set.
ranCollection emptyRun(const std::vector<std::string>& args, const std::string& password) {
  std::vector<std::string> env = cleanEnv();
  env.push_back("QUILLMOR_PASSWORD=" + password);
  ranCollection ran;
  auto end = runProgram(
      {helperPath("emptyrun"), args, env, std::chrono::steady_clock::now() + std::chrono::minutes(2), {}},
      [&](std::span<const std::byte> piece) {
        ran.output.append(reinterpret_cast<const char*>(piece.data()), piece.size());
      });
  EXPECT_TRUE(end.has_value()) << (end ? "" : end.error().text());
  if (end && end->by == endedBy::exit) ran.status = end->exitCode;
  return ran;
}

}  // namespace

// Open would cut the white space off, and the package would open only in 7-Zip: the run stops
// before it writes anything.
TEST(CollectWindows, APasswordWithWhiteSpaceAtAnEndWritesNothing) {
  plantedFolder out;
  for (std::string password : {" a blank in front", "a blank at the end ", "\ta tab in front"}) {
    SCOPED_TRACE(quoted(password));
    ranCollection ran = emptyRun({"-yes", "-out", out.path()}, password);
    EXPECT_EQ(ran.status, 2) << ran.output;
    EXPECT_NE(ran.output.find("\nError: QUILLMOR_PASSWORD begins or ends with white space"),
              std::string::npos)
        << ran.output;
    auto left = listFolder(out.path());
    ASSERT_TRUE(left.has_value());
    EXPECT_EQ(*left, std::vector<std::string>{});
  }
}

// The package holds the machine's secrets and its checksum names it: neither, nor a folder the
// run made for them, inherits a list that lets other accounts in.
TEST(CollectWindows, ThePackageItsChecksumAndANewFolderAreTheUsersOnly) {
  plantedFolder top;
  std::string made = joinPath(top.path(), "cases");
  std::string folder = joinPath(made, "pc-01");
  ranCollection ran = emptyRun({"-yes", "-out", folder}, "correct horse battery");
  ASSERT_EQ(ran.status, 0) << ran.output;
  auto names = listFolder(folder);
  ASSERT_TRUE(names.has_value());
  ASSERT_EQ(names->size(), 2u);
  std::string package = joinPath(folder, (*names)[0]);
  std::string checksum = joinPath(folder, (*names)[1]);
  EXPECT_TRUE(endsWith(package, ".zip")) << package;
  EXPECT_EQ(checksum, package + ".sha256");

  // The check can tell: the folder the test made in the usual way lets others in.
  EXPECT_NE(othersLetIn(accessOf(top.path())), std::vector<std::string>{});
  for (const std::string& path : {made, folder, package, checksum}) {
    SCOPED_TRACE(path);
    accessFacts a = accessOf(path);
    ASSERT_TRUE(a.read);
    EXPECT_EQ(othersLetIn(a), std::vector<std::string>{});
    EXPECT_EQ(std::count(a.allowed.begin(), a.allowed.end(), currentUserSid()), 1);
    if (!underWine()) {
      EXPECT_TRUE(a.protectedList);
      EXPECT_EQ(a.entries, 1u);
    }
  }
}
