#include <gtest/gtest.h>

#include <optional>

#include "collect/copy.h"
#include "collect/primitives.h"
#include "kit/folderlink.h"
#include "win/paths.h"

using namespace std::chrono;

TEST(File, CopiesWholeOrLastPartOrNotesWhyNot) {
  const std::string log = "line 1\nline 2\n";
  struct {
    const char* what;
    const char* target;  // in a machine with the file app.log and the folder logs
    int64_t keep;
    std::optional<std::string> stored;
    std::vector<std::string> notes;
  } cases[] = {
      {"a missing file passes silently", "absent.log", 0, {}, {}},
      {"a missing folder on the way passes silently", "absent/absent.log", 0, {}, {}},
      {"a folder is noted", "logs", 0, {}, {"%p: not a regular file"}},
      {"no keep: the whole file", "app.log", 0, log, {}},
      {"a negative keep: the whole file", "app.log", -5, log, {}},
      {"keep beyond the size: the whole file, no note", "app.log", 10 << 20, log, {}},
      {"keep equal to the size: the whole file", "app.log", 14, log, {}},
      {"keep 5 of 14: the last bytes", "app.log", 5, "ne 2\n", {"%p is 0 MB, only its last 0 MB were kept"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    collection col;
    col.put("app.log", log);
    col.folder("logs");
    std::string path = col.at(c.target);
    EXPECT_EQ(file(*col.s, path, "logs/app.log", c.keep), c.stored.has_value());
    EXPECT_EQ(col.notes(), withPath(c.notes, path));
    auto entries = col.packaged();
    if (c.stored) {
      EXPECT_EQ(entries, (std::map<std::string, std::string>{{"logs/app.log", *c.stored}}));
    } else {
      EXPECT_TRUE(entries.empty());
    }
  }
}

TEST(File, ManifestNamesTheSourceAndItsTime) {
  collection col;
  std::string path = col.put("hosts", "127.0.0.1 localhost\n", sys_days{2021y / 3 / 4} + 5h + 6min + 7s);
  ASSERT_TRUE(file(*col.s, path, "network\\hosts.txt"));
  auto items = col.r->b->items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].Path, "network/hosts.txt");
  EXPECT_EQ(items[0].Source, path);
  EXPECT_EQ(items[0].Size, 20);
  EXPECT_EQ(items[0].Modified, "2021-03-04T05:06:07Z");
}

// A sparse file natively and under Wine, so the real sizes cost no disk and little time.
TEST(File, KeepsTheLast100MBOfA300MBLog) {
  constexpr int64_t MiB = 1 << 20;
  collection col;
  std::string path = col.putSparse("big.log", 300 * MiB, {{200 * MiB - 6, "before"}, {200 * MiB, "first"}});
  ASSERT_TRUE(file(*col.s, path, "big.log", 100 * MiB));
  EXPECT_EQ(col.notes(), std::vector<std::string>{path + " is 300 MB, only its last 100 MB were kept"});
  auto items = col.r->b->items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].Size, 100 * MiB);
  auto want = digest::hash(hashKind::sha256).value();
  want.write(asBytes("first"));
  std::vector<std::byte> zeros(MiB);
  want.write(std::span(zeros).first(MiB - 5));
  for (int i = 1; i < 100; ++i) want.write(zeros);
  EXPECT_EQ(items[0].SHA256, hexText(want.sum().value()));
}

TEST(File, AStoppedStepCopiesNothingMore) {
  collection col;
  std::string path = col.put("app.log", "data");
  col.s->stop.request_stop();
  EXPECT_FALSE(file(*col.s, path, "app.log"));
  EXPECT_EQ(col.notes(), std::vector<std::string>{path + ": stopped"});
}

TEST(File, AFullPackageIsNoted) {
  collection col(options{}, 0);
  std::string path = col.put("app.log", "data");
  EXPECT_FALSE(file(*col.s, path, "app.log"));
  EXPECT_EQ(col.notes(), std::vector<std::string>{path + ": size limit reached"});
}

namespace {

// top/a.txt, top/b.log, top/sub/c.txt, top/sub/deeper/d.txt, and top/link, a link to top/sub.
struct linkedTree {
  collection col;
  void plant() {
    col.put("top/a.txt", "a");
    col.put("top/b.log", "bb");
    col.put("top/sub/c.txt", "ccc");
    col.put("top/sub/deeper/d.txt", "dddd");
    auto linked = makeFolderLink(col.at("top/link"), col.at("top/sub"));
    ASSERT_TRUE(linked) << linked.error().text();
    auto info = statPath(col.at("top/link"));
    ASSERT_TRUE(info && info->link) << "the system does not show the link as a link";
  }
  // Before the scratch folder goes: removing the tree would not remove a link to a folder.
  ~linkedTree() { removeFolderLink(col.at("top/link")); }
};

}  // namespace

TEST(Tree, CopiesRegularFilesDownToTheDepthAndNeverFollowsLinks) {
  struct {
    const char* what;
    int depth;
    treeFilter filter;
    std::vector<std::string> copied;
  } cases[] = {
      {"depth 0", 0, {}, {"pkg/a.txt", "pkg/b.log"}},
      {"depth 1", 1, {}, {"pkg/a.txt", "pkg/b.log", "pkg/sub/c.txt"}},
      {"depth 5", 5, {}, {"pkg/a.txt", "pkg/b.log", "pkg/sub/c.txt", "pkg/sub/deeper/d.txt"}},
      {"filter by path",
       5,
       [](const std::string& path, const fileStat&) { return endsWith(path, ".txt"); },
       {"pkg/a.txt", "pkg/sub/c.txt", "pkg/sub/deeper/d.txt"}},
      {"filter by information",
       5,
       [](const std::string&, const fileStat& info) { return info.regular && info.size >= 2; },
       {"pkg/b.log", "pkg/sub/c.txt", "pkg/sub/deeper/d.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    linkedTree machine;
    ASSERT_NO_FATAL_FAILURE(machine.plant());
    collection& col = machine.col;
    EXPECT_EQ(tree(*col.s, col.at("top"), "pkg", 0, c.depth, c.filter), static_cast<int>(c.copied.size()));
    EXPECT_EQ(col.entryNames(), c.copied);
    EXPECT_TRUE(col.notes().empty());
  }
}

TEST(Tree, KeepAppliesToEveryFile) {
  collection col;
  col.put("logs/one.log", "old\nnew\n");
  col.put("logs/two.log", "x\n");
  EXPECT_EQ(tree(*col.s, col.at("logs"), "logs", 4, 0), 2);
  auto entries = col.packaged();
  EXPECT_EQ(entries,
            (std::map<std::string, std::string>{{"logs/one.log", "new\n"}, {"logs/two.log", "x\n"}}));
  EXPECT_EQ(col.notes(),
            std::vector<std::string>{col.at("logs/one.log") + " is 0 MB, only its last 0 MB were kept"});
}

TEST(Tree, AMissingFolderPassesSilently) {
  collection col;
  EXPECT_EQ(tree(*col.s, col.at("absent"), "pkg", 0, 3), 0);
  EXPECT_EQ(tree(*col.s, col.at("absent/deeper"), "pkg", 0, 3), 0);
  EXPECT_TRUE(col.notes().empty());
}

TEST(Tree, EndsTheWalkWhenTheStepIsOver) {
  collection col;
  for (const char* name : {"a", "b", "c", "d"}) col.put(std::string("top/") + name, name);
  int seen = 0;
  // The second file is looked at when the stop comes: the walk ends before the third.
  auto stopAtSecond = [&](const std::string&, const fileStat&) {
    if (++seen < 2) return true;
    col.s->stop.request_stop();
    return false;
  };
  EXPECT_EQ(tree(*col.s, col.at("top"), "pkg", 0, 0, stopAtSecond), 1);
  EXPECT_EQ(seen, 2);
  EXPECT_EQ(col.entryNames(), std::vector<std::string>{"pkg/a"});
}

// Windows refuses paths of more than 260 characters unless they carry the \\?\ prefix. Wine
// takes them either way, so there this shows that the walk works through the prefixed form.
TEST(Tree, ReachesFilesBeyondTheUsualPathLength) {
  collection col;
  std::string folder = col.at("deep");
  ASSERT_TRUE(makeFolder(folder));
  std::string relative;
  while (folder.size() < 300) {
    folder = joinPath(folder, std::string(40, 'f'));
    relative += std::string(40, 'f') + "/";
    ASSERT_TRUE(makeFolder(longPath(folder)));
  }
  ASSERT_TRUE(writeSmallFile(longPath(joinPath(folder, "x.log")), asBytes("far down")));
  EXPECT_EQ(tree(*col.s, col.at("deep"), "deep", 0, 20), 1);
  EXPECT_EQ(col.notes(), std::vector<std::string>{});
  EXPECT_EQ(col.entryNames(), std::vector<std::string>{"deep/" + relative + "x.log"});
  (void)removeTree(longPath(col.at("deep")));
}

// A trailing dot or blank is dropped from a name by the usual path rules, so a file named
// so cannot be opened by the path its listing gives, and would hide from a walk that goes
// by such paths. Windows and Wine keep such names; elsewhere they are ordinary names.
TEST(Tree, CopiesFilesWhoseNamesThePathRulesWouldChange) {
  collection col;
  col.folder("top");
  for (std::string name : {"evil.", "blank "}) {
    auto f = osFile::createNew(literalPath(col.at("top/" + name)));
    ASSERT_TRUE(f) << f.error().text();
    ASSERT_TRUE(f->writeAll(asBytes(name)));
  }
  EXPECT_EQ(tree(*col.s, col.at("top"), "pkg", 0, 0), 2);
  EXPECT_EQ(col.notes(), std::vector<std::string>{});
  // The package's names lose the dot and the blank, so that they unpack on Windows.
  EXPECT_EQ(col.packaged(),
            (std::map<std::string, std::string>{{"pkg/blank", "blank "}, {"pkg/evil", "evil."}}));
}
