// "licenses" prints what the repository's notice files say for this program, read here from
// the files themselves: a notice left out of the program, or one of the other program's
// put in, shows as a difference.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/start.h"
#include "kit/tempfile.h"
#include "kit/testpaths.h"

namespace {

#ifdef _WIN32
const std::string top = std::string("Z:") + QUILLMOR_TESTS_FOLDER + "/..";
const std::string thisProgram = "windows";
#else
const std::string top = std::string(QUILLMOR_TESTS_FOLDER) + "/..";
const std::string thisProgram = "native";
#endif

std::string fileText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  EXPECT_TRUE(f) << path;
  return std::string(std::istreambuf_iterator<char>(f), {});
}

struct tableLine {
  std::string notice;
  bool carried = false;  // by this program
};

std::vector<tableLine> noticeTable() {
  std::vector<tableLine> lines;
  std::istringstream in(fileText(top + "/notices/libraries"));
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    tableLine t;
    words >> t.notice;
    for (std::string w; words >> w;) t.carried = t.carried || w == thisProgram;
    lines.push_back(t);
  }
  return lines;
}

std::string printed() {
  tempFile out, err;
  std::vector<std::string> args = {"licenses"};
  EXPECT_EQ(start(args, out.get(), err.get(), commands{}), 0);
  EXPECT_EQ(err.contents(), "");
  return out.contents();
}

TEST(licenses, printsTheNoticeOfEveryLibraryOfThisProgramOnly) {
  std::string text = printed();
  ASSERT_EQ(text.rfind(fileText(top + "/THIRD-PARTY-NOTICES"), 0), 0u) << "the overview comes first";
  std::vector<tableLine> table = noticeTable();
  ASSERT_GE(table.size(), 10u);
  size_t carried = 0, at = 0;
  for (const tableLine& t : table) {
    SCOPED_TRACE(t.notice);
    std::string notice = fileText(top + "/notices/" + t.notice);
    ASSERT_FALSE(notice.empty());
    size_t found = text.find(notice);
    if (!t.carried) {
      EXPECT_EQ(found, std::string::npos) << "a notice of the other program";
      continue;
    }
    ++carried;
    ASSERT_NE(found, std::string::npos);
    EXPECT_GT(found, at) << "out of the table's order";
    at = found;
  }
  EXPECT_GE(carried, 8u);
}

TEST(licenses, endsWithTheLicenceTextsTheNoticesReferTo) {
  std::string text = printed();
  std::vector<std::string> texts = {"/LICENSE"};
  for (const char* name : {"GPL-2", "GPL-3", "LGPL-2", "LGPL-2.1", "LGPL-3"})
    texts.push_back(std::string("/notices/licenses/") + name);
  for (const std::string& path : texts) {
    SCOPED_TRACE(path);
    std::string licence = fileText(top + path);
    ASSERT_GT(licence.size(), 1000u);
    EXPECT_NE(text.find(licence), std::string::npos);
  }
}

}  // namespace
