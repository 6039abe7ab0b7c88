// Evidence that another program holds open sharing nothing, as a running program may hold
// its own files: it is still found and described, and the copy that fails says why.
#include <gtest/gtest.h>

#include <functional>

#include "collect/copy.h"
#include "collect/primitives.h"
#include "collect/sample.h"
#include "kit/plant.h"
#include "sys/syserror.h"
#include "sys/windows.h"

TEST(LockedFileWin, SampleFileAndTreeNoteWhatTheyCouldNotCopy) {
  struct {
    const char* what;
    std::function<void(collection&, const std::string& path)> take;
  } cases[] = {
      {"sample", [](collection& col, const std::string& path) { sample(*col.s, path, "locked.exe"); }},
      {"file",
       [](collection& col, const std::string& path) { EXPECT_FALSE(file(*col.s, path, "locked.exe")); }},
      {"tree",
       [](collection& col, const std::string&) { EXPECT_EQ(tree(*col.s, col.at("in"), "in", 0, 0), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    collection col;
    std::string path = col.at("in/locked.exe");
    col.folder("in");
    helperRun holder("holdlocked", {path, "60000"});
    ASSERT_TRUE(holder.started());
    ASSERT_EQ(holder.readLine(), "ready");
    c.take(col, path);
    std::string why = systemError("open", path, ERROR_SHARING_VIOLATION).msg;
    EXPECT_EQ(col.notes(), std::vector<std::string>{path + ": " + why});
    EXPECT_TRUE(col.entryNames().empty());
    EXPECT_EQ(col.r->sampled, 0);
  }
}

// What lies below the folder is reached by its exact names, but the folder itself is read
// as Windows reads any path: a configured folder with a trailing blank or dot still counts.
TEST(TreeWin, TheFolderItselfIsReadAsWindowsReadsAPath) {
  for (const char* after : {" ", ".", "\\"}) {
    SCOPED_TRACE(std::string("folder followed by [") + after + "]");
    collection col;
    col.put("logs/a.log", "a");
    EXPECT_EQ(tree(*col.s, col.at("logs") + after, "logs", 0, 0), 1);
    EXPECT_EQ(col.entryNames(), std::vector<std::string>{"logs/a.log"});
    EXPECT_EQ(col.notes(), std::vector<std::string>{});
  }
}
