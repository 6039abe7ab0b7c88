#include <gtest/gtest.h>

#include "kit/access_win.h"
#include "kit/scratch.h"
#include "package/craftedzip.h"
#include "package/open.h"
#include "sys/windows.h"

namespace {
constexpr const char* password = "correct horse battery";

int openQuietly(const std::string& pkg, const std::string& target, std::string& err) {
  std::FILE* out = std::tmpfile();
  std::FILE* errFile = std::tmpfile();
  int status = openCommand({pkg, target}, openConsole{stdin, out, errFile, password});
  std::rewind(errFile);
  for (int c; (c = std::fgetc(errFile)) != EOF;) err += static_cast<char>(c);
  std::fclose(out);
  std::fclose(errFile);
  return status;
}

std::string longForm(const std::string& path) { return "\\\\?\\" + path; }
}  // namespace

// Entries named like devices are kept under a prefixed name, paths far over 260 characters
// are written, and what open makes is for the person who opened it only.
TEST(OpenWindows, DeviceNamesLongPathsAndOwnerOnlyAccess) {
  scratchFolder dir;
  std::string deep;
  for (char c : {'d', 'e', 'f', 'g'}) deep += std::string(100, c) + "/";
  deep += "deep.txt";
  std::string pkg = dir.file("p.zip");
  sealBytes(pkg,
            craftedZip({{"NUL", "n", {}, {}},
                        {"con.txt", "c", {}, {}},
                        {"aux/x.txt", "x", {}, {}},
                        {deep, "deep", {}, {}}}),
            password);
  std::string target = dir.file("out");
  std::string err;
  ASSERT_EQ(openQuietly(pkg, target, err), 0) << err;

  struct {
    std::string relative, data;
  } cases[] = {{"_NUL", "n"}, {"_con.txt", "c"}, {"_aux\\x.txt", "x"}, {"", "deep"}};
  cases[3].relative = deep;
  for (char& c : cases[3].relative)
    if (c == '/') c = '\\';
  for (const auto& c : cases) {
    std::string path = joinPath(target, c.relative);
    auto bytes = readWhole(longForm(path));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()), c.data) << c.relative;
  }
  EXPECT_GT(joinPath(target, cases[3].relative).size(), 400u);

  for (const std::string& made : {target, joinPath(target, "_aux"), joinPath(target, "_NUL")}) {
    accessFacts a = accessOf(made);
    ASSERT_TRUE(a.read) << made;
    EXPECT_EQ(othersLetIn(a), std::vector<std::string>{}) << made;
    if (!underWine()) {
      EXPECT_TRUE(a.protectedList) << made;
      EXPECT_EQ(a.entries, 1u) << made;
    }
  }
}
