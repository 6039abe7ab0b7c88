// A folder held open, inside which open makes everything by names relative to its handle.
#include <gtest/gtest.h>

#include <array>

#include "kit/folderlink.h"
#include "kit/scratch.h"
#include "kit/ziptest.h"
#include "sys/file.h"

TEST(OsFolder, MakesEverythingThroughItsHandleAndEntersNoLink) {
  scratchFolder dir;
  std::string top = dir.file("out");
  auto root = osFolder::createNew(top);
  ASSERT_TRUE(root.has_value()) << root.error().text();
  auto twice = osFolder::createNew(top);
  ASSERT_FALSE(twice.has_value());
  EXPECT_TRUE(existsAlready(twice.error())) << twice.error().text();
  EXPECT_GT(root->freeSpace(), 0);

  auto sub = root->folder("sub");
  ASSERT_TRUE(sub.has_value()) << sub.error().text();
  EXPECT_TRUE(root->folder("sub").has_value());  // a folder that is there is entered
  {
    auto f = sub->createFile("a.txt");
    ASSERT_TRUE(f.has_value()) << f.error().text();
    ASSERT_TRUE(f->writeAll(asBytes("data")));
  }
  auto bytes = readWhole(joinPath(joinPath(top, "sub"), "a.txt"));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()), "data");

  // A name that is taken, as a file or as something that is no folder, counts as existing.
  auto taken = sub->createFile("a.txt");
  ASSERT_FALSE(taken.has_value());
  EXPECT_TRUE(existsAlready(taken.error())) << taken.error().text();
  auto fileAsFolder = sub->folder("a.txt");
  ASSERT_FALSE(fileAsFolder.has_value());
  EXPECT_TRUE(existsAlready(fileAsFolder.error())) << fileAsFolder.error().text();

  std::string elsewhere = dir.file("elsewhere");
  ASSERT_TRUE(makeFolder(elsewhere));
  std::string link = joinPath(top, "link");
  ASSERT_TRUE(makeFolderLink(link, elsewhere));
  auto through = root->folder("link");
  EXPECT_FALSE(through.has_value());
  if (through) {
    EXPECT_FALSE(through->createFile("planted.txt").has_value());
  }
  EXPECT_EQ(listFolder(elsewhere).value(), std::vector<std::string>{});
  removeFolderLink(link);

  // Only single names: nothing reaches past the folder.
  for (const char* name : {"", ".", "..", "../x", "a/b"}) {
    EXPECT_FALSE(root->createFile(name).has_value()) << name;
    EXPECT_FALSE(root->folder(name).has_value()) << name;
  }
  EXPECT_EQ(listFolder(top).value(), std::vector<std::string>{"sub"});
}

TEST(OsFolder, AScratchFileLeavesNoNameBehind) {
  scratchFolder dir;
  std::string path = dir.file(".collection-test");
  {
    auto f = osFile::createScratch(path);
    ASSERT_TRUE(f.has_value()) << f.error().text();
    ASSERT_TRUE(f->writeAll(asBytes("plain")));
    ASSERT_TRUE(f->seek(0));
    std::array<std::byte, 5> back{};
    EXPECT_EQ(f->read(back).n, 5u);
  }
  EXPECT_FALSE(exists(path));
  EXPECT_EQ(listFolder(dir.path()).value(), std::vector<std::string>{});
}
