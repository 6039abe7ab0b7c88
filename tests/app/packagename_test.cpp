#include "app/packagename.h"

#include <gtest/gtest.h>

#include <optional>

#include "base/text.h"

using namespace std::chrono;

TEST(PackageName, HostPartCleansRunsAndEnds) {
  struct {
    std::string host, caseName, want;
  } cases[] = {
      {"PC 01", "Case 7/a", "Case_7_a-PC_01"},
      {"WS-17", "", "WS-17"},
      {"  ***  ", "", ""},
      {"..host..", "", "host"},
      {"_a__b_", "", "a__b"},       // the person's own underscores stay
      {"h\xc3\xa4st", "", "h_st"},  // both bytes of a non-ASCII letter are one run
      {"pc", "..", "-pc"},          // only "_" and "." are trimmed
  };
  for (const auto& c : cases)
    EXPECT_EQ(hostPart(c.host, c.caseName), c.want) << c.host << " / " << c.caseName;
}

TEST(PackageName, UsesUtcStartTime) {
  auto start = sys_days{2024y / 5 / 1} + 9h + 3min + 7s;
  EXPECT_EQ(packageName("PC", "", start), "evidence-PC-20240501-090307Z.zip");
  EXPECT_EQ(packageName("***", "", start), "evidence--20240501-090307Z.zip");
}

TEST(PackageName, RoomAndLimit) {
  EXPECT_EQ(roomProblem("D:\\out", 250 * MiB),
            "D:\\out has only 250 MB free, 300 MB are needed. Use -out with another disk");
  EXPECT_FALSE(roomProblem("D:\\out", 300 * MiB));
  EXPECT_FALSE(roomProblem("D:\\out", -1));
  EXPECT_EQ(sizeLimit(1000 * MiB, 4096), 800 * MiB);
  EXPECT_EQ(sizeLimit(10240 * MiB, 4096), 4096 * MiB);
  EXPECT_EQ(sizeLimit(-1, 4096), 4096 * MiB);
  EXPECT_EQ(sizeLimit(0, 10), 10 * MiB);
  EXPECT_EQ(sizeLimit(-1, INT64_MAX), INT64_MAX);
  EXPECT_EQ(sizeLimit(1000 * MiB, INT64_MAX), 800 * MiB);
}

// The value is refused as a whole when open could not take it back exactly as it is.
TEST(PackageName, PasswordFromTheEnvironment) {
  const std::string tooShort = "QUILLMOR_PASSWORD needs at least 12 characters";
  const std::string blanks =
      "QUILLMOR_PASSWORD begins or ends with white space, which open would cut off: set it without blanks, "
      "tabs or line breaks at its ends";
  struct {
    std::string value;
    std::optional<std::string> problem;
  } cases[] = {
      {"", std::nullopt},  // a new password is made
      {"twelve chars", std::nullopt},
      {"eleven char", tooShort},
      {"\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4",
       std::nullopt},
      {"blanks inside are kept", std::nullopt},
      {" starts with a blank", blanks},
      {"ends with a blank ", blanks},
      {"\tstarts with a tab", blanks},
      {"ends with a line feed\n", blanks},
      {"ends with a return\r", blanks},
      {"   short   ", tooShort},
  };
  for (const auto& c : cases) EXPECT_EQ(passwordProblem(c.value), c.problem) << quoted(c.value);
}

TEST(PackageName, SummaryDuration) {
  EXPECT_EQ(wholeSeconds(59s), "59s");
  EXPECT_EQ(wholeSeconds(4min + 12s + 400ms), "4m12s");
  EXPECT_EQ(wholeSeconds(1h + 3s), "1h0m3s");
  EXPECT_EQ(wholeSeconds(0s), "0s");
}

TEST(PackageName, ProgramFolderKeepsTheRootWhole) {
  struct {
    std::string path, want;
  } cases[] = {
      {"E:\\quillmor-collect.exe", "E:\\"},
      {"E:\\tools\\ir\\quillmor-collect.exe", "E:\\tools\\ir"},
      {"\\\\server\\share\\x.exe", "\\\\server\\share\\"},
      {"\\\\server\\share\\ir\\x.exe", "\\\\server\\share\\ir"},
      {"E:/quillmor-collect.exe", "E:/"},
      {"E:/tools/quillmor-collect.exe", "E:/tools"},
      {"//server/share/x.exe", "//server/share/"},
      {"\\\\?\\E:\\x.exe", "\\\\?\\E:\\"},
      {"\\\\?\\E:\\ir\\x.exe", "\\\\?\\E:\\ir"},
      {"\\\\?\\UNC\\server\\share\\x.exe", "\\\\?\\UNC\\server\\share\\"},
      {"\\x.exe", "\\"},
      {"x.exe", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(folderOfFile(c.path), c.want) << c.path;
}
