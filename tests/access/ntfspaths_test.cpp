#include "access/ntfspaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

ntfsEntry named(uint64_t index, uint16_t sequence, uint64_t parent, uint16_t parentSequence, std::string name,
                uint8_t space = 1) {
  ntfsEntry e;
  e.index = index;
  e.sequence = sequence;
  e.inUse = true;
  e.names.push_back({std::move(name), parent, parentSequence, space, {}});
  return e;
}

TEST(ntfsPaths, rebuildsPathsFromParentReferences) {
  ntfsPathBook book;
  book.add(named(5, 5, 5, 5, "."));
  book.add(named(40, 1, 5, 5, "Windows"));
  book.add(named(41, 1, 40, 1, "System32"));
  ntfsEntry cmd = named(42, 3, 41, 1, "CMD~1.EXE", 2);
  cmd.names.push_back({"cmd.exe", 41, 1, 1, {}});  // the Windows name wins over the short one
  book.add(cmd);
  book.add(named(43, 1, 41, 7, "old.dll"));    // its folder was reused since
  book.add(named(44, 1, 900, 1, "lost.txt"));  // its folder is not in the table
  book.add(named(45, 1, 46, 1, "a"));          // two folders that hold each other
  book.add(named(46, 1, 45, 1, "b"));
  book.add(named(47, 1, 44, 1, "under-lost.txt"));  // inside an orphan
  book.add(named(9000, 1, 5, 5, "late"));           // far beyond the entries before it
  // A deleted folder and the deleted file in it: freeing the folder's record moved its
  // sequence number from 2 on to 3, while the file's name still says 2.
  ntfsEntry gone = named(48, 3, 5, 5, "Gone");
  ntfsEntry dropper = named(49, 4, 48, 2, "dropper.exe");
  gone.inUse = dropper.inUse = false;
  book.add(gone);
  book.add(dropper);
  book.add(named(50, 1, 48, 3, "newer.txt"));  // names the freed folder by its new number

  struct {
    uint64_t entry;
    const char* path;
  } cases[] = {
      {5, ""},
      {40, "Windows"},
      {42, "Windows\\System32\\cmd.exe"},
      {43, "$OrphanFiles\\old.dll"},
      {44, "$OrphanFiles\\lost.txt"},
      {45, "$OrphanFiles\\a"},
      {47, "$OrphanFiles\\lost.txt\\under-lost.txt"},
      {9000, "late"},
      {49, "Gone\\dropper.exe"},
      {50, "$OrphanFiles\\newer.txt"},
      {12345, "$OrphanFiles"},  // never added
  };
  for (const auto& c : cases) EXPECT_EQ(book.path(c.entry, '\\'), c.path) << c.entry;
  EXPECT_EQ(book.path(42, '/'), "Windows/System32/cmd.exe");

  // Each name of an entry stands in its own folder, judged as an entry's main name is.
  struct {
    ntfsName name;
    const char* path;
  } links[] = {
      {{"cmd-link.exe", 40, 1, 1, {}}, "Windows\\cmd-link.exe"},
      {{"at-root.exe", 5, 5, 1, {}}, "at-root.exe"},
      {{"stale.exe", 41, 2, 1, {}}, "$OrphanFiles\\stale.exe"},
      {{"in-a-loop.exe", 45, 1, 1, {}}, "$OrphanFiles\\in-a-loop.exe"},
  };
  for (const auto& l : links) EXPECT_EQ(book.path(l.name, '\\'), l.path) << l.name.name;

  // A change journal's name, in the folder as it was then.
  EXPECT_EQ(book.pathIn(41, 1, "gone.exe", '\\'), "Windows\\System32\\gone.exe");
  EXPECT_EQ(book.pathIn(5, 5, "top.exe", '\\'), "top.exe");
  EXPECT_EQ(book.pathIn(41, 2, "gone.exe", '\\'), "$OrphanFiles\\gone.exe");  // the folder's entry was reused
  EXPECT_EQ(book.pathIn(777, 1, "gone.exe", '\\'), "$OrphanFiles\\gone.exe");
  EXPECT_EQ(book.pathIn(48, 2, "dropper.exe", '\\'), "Gone\\dropper.exe");  // as the folder was then
}

// A hostile or damaged table of 100,000 entries in loops of two, a chain of folders that
// hangs into one of them, and a deep chain that leads to the root: each path costs about its
// own length, never a climb round a loop until the depth gives up.
TEST(ntfsPaths, loopsAndDeepChainsCostWorkInProportionToTheTableAndThePaths) {
  ntfsPathBook book;
  constexpr uint64_t first = 64, pairs = 50000, deep = 300;
  for (uint64_t i = 0; i < pairs; ++i) {
    uint64_t a = first + 2 * i;
    book.add(named(a, 1, a + 1, 1, "a"));
    book.add(named(a + 1, 1, a, 1, "b"));
  }
  uint64_t hanging = first + 2 * pairs, chain = hanging + 100;
  for (uint64_t i = 0; i < 100; ++i)
    book.add(named(hanging + i, 1, i == 0 ? first : hanging + i - 1, 1, "h"));
  for (uint64_t i = 0; i < deep; ++i) book.add(named(chain + i, 1, i == 0 ? 5 : chain + i - 1, 1, "d"));

  uint64_t asked = 0, parts = 0;
  auto path = [&](uint64_t entry) {
    std::string p = book.path(entry, '\\');
    ++asked;
    parts += static_cast<uint64_t>(std::count(p.begin(), p.end(), '\\')) + 1;
    return p;
  };
  for (uint64_t i = 0; i < pairs; ++i) {
    uint64_t a = first + 2 * i;
    ASSERT_EQ(path(a), "$OrphanFiles\\a");
    ASSERT_EQ(path(a + 1), "$OrphanFiles\\b");
    ASSERT_EQ(book.pathIn(a, 1, "gone.exe", '\\'), "$OrphanFiles\\gone.exe");
    ++asked, parts += 2;
  }
  for (uint64_t i = 0; i < 100; ++i) ASSERT_EQ(path(hanging + i), "$OrphanFiles\\h");
  std::string expected = "d";
  for (uint64_t i = 0; i < deep; ++i, expected += "\\d") ASSERT_EQ(path(chain + i), expected);
  uint64_t entries = 2 * pairs + 100 + deep;
  EXPECT_LE(book.stepsTaken(), entries + parts) << asked << " paths";

  // A folder added late is found by the names asked before it came.
  uint64_t late = chain + deep;
  book.add(named(late, 1, late + 1, 1, "late.txt"));
  EXPECT_EQ(book.path(late, '\\'), "$OrphanFiles\\late.txt");
  book.add(named(late + 1, 1, chain, 1, "Later"));
  EXPECT_EQ(book.path(late, '\\'), "d\\Later\\late.txt");
}

}  // namespace
