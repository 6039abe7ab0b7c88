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
