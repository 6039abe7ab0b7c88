// The file seam on the system it runs on: folder listings, and the opening of evidence that
// takes regular files only, judged on the opened file itself.
#include "sys/file.h"

#include <gtest/gtest.h>

#include <deque>

#include "kit/folderlink.h"
#include "kit/scratch.h"
#include "kit/ziptest.h"

namespace {

folderEntry entry(const std::string& name) {
  folderEntry e;
  e.name = name;
  e.exact = toNative(name);
  return e;
}

// Removed before the scratch folder goes, which would not remove a link to a folder.
struct plantedLink {
  std::string at;
  ~plantedLink() { removeFolderLink(at); }
};

std::vector<std::string> namesOf(const folderListing& listing) {
  std::vector<std::string> names;
  for (const auto& e : listing.entries) names.push_back(e.name);
  return names;
}

}  // namespace

TEST(ReadFolder, TheLoopKeepsWhatCameBeforeABreakAndSaysWhy) {
  error broken{"read", "C:\\logs", 59, "An unexpected network error occurred"};
  struct {
    const char* what;
    std::deque<listingStep> steps;  // then the end
    std::vector<std::string> names;
    std::optional<error> brokeOff;
  } cases[] = {
      {"an empty folder", {{entry("."), {}}, {entry(".."), {}}}, {}, {}},
      {"sorted, without . and ..",
       {{entry("b.log"), {}}, {entry("."), {}}, {entry("a.log"), {}}, {entry(".."), {}}, {entry("C"), {}}},
       {"C", "a.log", "b.log"},
       {}},
      {"a break keeps the entries before it",
       {{entry("b.log"), {}}, {entry("a.log"), {}}, {{}, broken}, {entry("never.log"), {}}},
       {"a.log", "b.log"},
       broken},
      {"a break at once", {{{}, broken}}, {}, broken},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto listing = gatherListing([&]() -> listingStep {
      if (c.steps.empty()) return {};
      listingStep next = c.steps.front();
      c.steps.pop_front();
      return next;
    });
    EXPECT_EQ(namesOf(listing), c.names);
    EXPECT_EQ(listing.brokeOff, c.brokeOff);
  }
}

// A lone surrogate has no UTF-8 form, so two such names can share one text; each keeps its
// own exact name, and the order between them stays fixed.
TEST(ReadFolder, EntriesWithTheSameTextKeepTheirExactNames) {
  std::deque<folderEntry> steps;
  for (const char* exact : {"x2", "x1"}) {
    folderEntry e = entry("x\xEF\xBF\xBD");
    e.exact = toNative(exact);
    steps.push_back(e);
  }
  auto listing = gatherListing([&]() -> listingStep {
    if (steps.empty()) return {};
    folderEntry next = steps.front();
    steps.pop_front();
    return {next, {}};
  });
  ASSERT_EQ(listing.entries.size(), 2u);
  EXPECT_EQ(listing.entries[0].exact, toNative("x1"));
  EXPECT_EQ(listing.entries[1].exact, toNative("x2"));
}

TEST(ReadFolder, DescribesEachEntryAsTheListingShowsIt) {
  scratchFolder folder;
  ASSERT_TRUE(writeSmallFile(folder.file("file.txt"), asBytes("five!")));
  ASSERT_TRUE(makeFolder(folder.file("sub")));
  plantedLink link{folder.file("link")};
  ASSERT_TRUE(makeFolderLink(link.at, folder.file("sub")));
  auto listing = readFolder(pathOf(folder.path()));
  ASSERT_TRUE(listing) << listing.error().text();
  EXPECT_FALSE(listing->brokeOff);
  ASSERT_EQ(namesOf(*listing), (std::vector<std::string>{"file.txt", "link", "sub"}));
  const fileStat& file = listing->entries[0].info;
  const fileStat& linked = listing->entries[1].info;
  const fileStat& sub = listing->entries[2].info;
  EXPECT_TRUE(file.regular && !file.directory && !file.link);
  EXPECT_EQ(file.size, 5);
  EXPECT_TRUE(linked.link && !linked.directory && !linked.regular);
  EXPECT_TRUE(sub.directory && !sub.regular && !sub.link);
  for (const auto& e : listing->entries) EXPECT_EQ(e.exact, toNative(e.name));

  auto missing = readFolder(pathOf(folder.file("absent")));
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().notFound()) << missing.error().text();
}

TEST(OpenRegularFile, TakesRegularFilesOnlyAndNeverFollowsALink) {
  scratchFolder folder;
  ASSERT_TRUE(writeSmallFile(folder.file("file.txt"), asBytes("twelve bytes")));
  ASSERT_TRUE(makeFolder(folder.file("sub")));
  plantedLink link{folder.file("link")};
  ASSERT_TRUE(makeFolderLink(link.at, folder.file("sub")));
  struct {
    const char* name;
    std::optional<std::string> refused;
  } cases[] = {
      {"file.txt", {}},
      {"sub", "not a regular file"},
      {"link", "not a regular file"},
  };
  for (const auto& c : cases) {
    auto opened = openRegularFile(pathOf(folder.file(c.name)));
    if (c.refused) {
      ASSERT_FALSE(opened) << c.name;
      EXPECT_EQ(opened.error().text(), *c.refused) << c.name;
    } else {
      ASSERT_TRUE(opened) << c.name << ": " << opened.error().text();
      EXPECT_EQ(opened->info.size, 12);
      EXPECT_EQ(opened->file.path(), folder.file(c.name));
    }
  }
  auto missing = openRegularFile(pathOf(folder.file("absent")));
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().notFound());
  EXPECT_EQ(missing.error().path, folder.file("absent"));
}
