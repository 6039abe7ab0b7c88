// What only POSIX lets a test plant: links to files and pipes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kit/scratch.h"
#include "kit/ziptest.h"
#include "sys/file.h"

TEST(OpenRegularFile, RefusesALinkToAFileAndAPipeWithoutWaiting) {
  scratchFolder folder;
  ASSERT_TRUE(writeSmallFile(folder.file("file.txt"), asBytes("data")));
  ASSERT_EQ(::symlink(folder.file("file.txt").c_str(), folder.file("link").c_str()), 0);
  ASSERT_EQ(::mkfifo(folder.file("pipe").c_str(), 0600), 0);
  for (const char* name : {"link", "pipe"}) {
    auto opened = openRegularFile(pathOf(folder.file(name)));
    ASSERT_FALSE(opened) << name;
    EXPECT_EQ(opened.error().text(), "not a regular file") << name;
  }
}

// What open makes is for its owner only, whatever the process's umask allows.
TEST(OsFolder, MakesFoldersAndFilesForTheOwnerOnly) {
  scratchFolder dir;
  mode_t before = ::umask(0);
  auto root = osFolder::createNew(dir.file("out"));
  ASSERT_TRUE(root.has_value());
  auto sub = root->folder("sub");
  ASSERT_TRUE(sub.has_value());
  auto f = sub->createFile("a.txt");
  ::umask(before);
  ASSERT_TRUE(f.has_value());
  struct {
    std::string path;
    mode_t mode;
  } cases[] = {{dir.file("out"), 0700}, {dir.file("out/sub"), 0700}, {dir.file("out/sub/a.txt"), 0600}};
  for (const auto& c : cases) {
    struct stat st {};
    ASSERT_EQ(::stat(c.path.c_str(), &st), 0) << c.path;
    EXPECT_EQ(st.st_mode & 07777, c.mode) << c.path;
  }
}
