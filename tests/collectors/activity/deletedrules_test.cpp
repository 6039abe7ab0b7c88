#include "collectors/activity/deletedrules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.h"

namespace {

const std::string since = "2024-03-01T00:00:00Z";
const std::string bob = "S-1-5-21-1-2-3-1001";

deletedFile gone(std::string path, std::string deleted, uint64_t size = 10, std::string sid = bob) {
  return deletedFile{std::move(path), size, std::move(deleted), "$Ix", std::move(sid), "C:"};
}

}  // namespace

TEST(DeletedLines, NamesTheFilesDeletedInTheWindowNewestFirst) {
  struct {
    const char* what;
    std::vector<deletedFile> files;
    std::vector<std::string> lines;
  } cases[] = {
      {"none", {}, {}},
      {"only before the window", {gone("C:\\old.txt", "2024-02-29T23:59:59.9999999Z")}, {}},
      {"no deletion time", {gone("C:\\x.txt", "")}, {}},
      {"within the same second as the window's start",
       {gone("C:\\edge.txt", "2024-03-01T00:00:00.5000000Z")},
       {"2024-03-01T00:00:00.5000000Z C:\\edge.txt, 10 bytes, recycle bin of " + bob}},
      {"newest first, whatever the order of the bins",
       {gone("C:\\Users\\bob\\a.zip", "2024-03-02T10:00:00.0000000Z", 5'000'000'000),
        gone("C:\\old.txt", "2024-01-01T00:00:00.0000000Z"),
        gone("D:\\staging\\b.7z", "2024-03-05T08:00:00.0000000Z", 0, "S-1-5-21-1-2-3-500"),
        gone("E:\\unknown.bin", "2024-03-03T00:00:00.0000000Z", 1, "")},
       {"2024-03-05T08:00:00.0000000Z D:\\staging\\b.7z, 0 bytes, recycle bin of S-1-5-21-1-2-3-500",
        "2024-03-03T00:00:00.0000000Z E:\\unknown.bin, 1 bytes, recycle bin of ?",
        "2024-03-02T10:00:00.0000000Z C:\\Users\\bob\\a.zip, 5000000000 bytes, recycle bin of " + bob}},
  };
  for (const auto& c : cases) EXPECT_EQ(deletedLines(c.files, since), c.lines) << c.what;
}

// A cleaned-out machine may have thousands of files in its bins: the lead lists the newest
// and counts the rest, within what a lead keeps.
TEST(DeletedLines, ManyFilesGiveTheNewestAndACount) {
  std::vector<deletedFile> files;
  for (int i = 0; i < 500; ++i)
    files.push_back(gone(strf("C:\\f%03d", i), strf("2024-03-02T10:%02d:%02d.0000000Z", i / 60, i % 60)));
  files.push_back(gone("C:\\before", "2023-12-31T00:00:00.0000000Z"));
  std::vector<std::string> lines = deletedLines(files, since);
  ASSERT_EQ(lines.size(), deletedLinesMax + 1);
  EXPECT_LE(lines.size(), 40u);
  EXPECT_EQ(lines.front(), "2024-03-02T10:08:19.0000000Z C:\\f499, 10 bytes, recycle bin of " + bob);
  EXPECT_EQ(lines[deletedLinesMax - 1],
            "2024-03-02T10:07:50.0000000Z C:\\f470, 10 bytes, recycle bin of " + bob);
  EXPECT_EQ(lines.back(), "and 470 more");

  files.resize(deletedLinesMax);
  EXPECT_EQ(deletedLines(files, since).size(), deletedLinesMax);  // exactly the cap: no count line
}
