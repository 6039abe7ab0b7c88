#include "access/sqlitedb.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "access/sqlitewal.h"
#include "kit/scratch.h"
#include "kit/sqlitefiles.h"

namespace {

std::vector<std::string> column0(sqliteDb& db, const std::string& sql, int64_t maxRows = 1000) {
  std::vector<std::string> out;
  auto walk = db.each(
      sql,
      [&](const sqliteRow& r) {
        out.push_back(r.text(0).value_or("NULL"));
        return true;
      },
      maxRows);
  EXPECT_TRUE(walk.has_value()) << (walk ? "" : walk.error().text());
  return out;
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A table over some pages, so that damage to the file's later part leaves the first intact.
void makeWords(const std::string& path, int rows) {
  sqliteWriter w(path);
  w.exec("CREATE TABLE words(id INTEGER PRIMARY KEY, word TEXT)");
  w.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(rows) +
         ") INSERT INTO words SELECT i, printf('word %05d %s', i, hex(zeroblob(40))) FROM n");
}

}  // namespace

TEST(SqliteDb, ReadsTypedColumnsAndStopsAtTheRowCap) {
  scratchFolder dir;
  std::string path = dir.file("t.db");
  {
    sqliteWriter w(path);
    w.exec(
        "CREATE TABLE t(a INTEGER, b TEXT); INSERT INTO t VALUES (1, 'one'), (NULL, NULL), (-5, 'fünf'),"
        " (4, '4')");
  }
  auto db = openSqlite(readWhole(path));
  ASSERT_TRUE(db.has_value()) << db.error().text();
  std::vector<std::string> seen;
  auto walk = db->each(
      "SELECT a, b FROM t ORDER BY rowid",
      [&](const sqliteRow& r) {
        EXPECT_EQ(r.columns(), 2);
        seen.push_back((r.integer(0) ? std::to_string(*r.integer(0)) : "null") + "/" +
                       r.text(1).value_or("null"));
        return true;
      },
      3);
  ASSERT_TRUE(walk.has_value()) << walk.error().text();
  EXPECT_EQ(walk->rows, 3);
  EXPECT_TRUE(walk->more);
  EXPECT_EQ(seen, (std::vector<std::string>{"1/one", "null/null", "-5/fünf"}));

  auto all = db->each(
      "SELECT a FROM t", [](const sqliteRow&) { return true; }, 10);
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(all->rows, 4);
  EXPECT_FALSE(all->more);

  auto cols = db->columnsOf("t");
  ASSERT_TRUE(cols.has_value());
  EXPECT_EQ(*cols, (std::vector<std::string>{"a", "b"}));
  auto none = db->columnsOf("absent");
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
}

TEST(SqliteDb, ALongValueIsCutBeforeACharacter) {
  scratchFolder dir;
  std::string path = dir.file("t.db");
  {
    sqliteWriter w(path);
    // "é" is two bytes: the bound of 5 falls inside the third one.
    w.exec("CREATE TABLE t(v TEXT); INSERT INTO t VALUES ('ééééé')");
  }
  auto db = openSqlite(readWhole(path), {}, sqliteLimits{.valueBytes = 5});
  ASSERT_TRUE(db.has_value());
  EXPECT_EQ(column0(*db, "SELECT v FROM t"), std::vector<std::string>{"éé"});
}

TEST(SqliteDb, ReadsTheImageOfADatabaseWithItsLogLaidOver) {
  scratchFolder dir;
  std::string live = dir.file("live.db");
  sqliteWriter w(live);
  w.exec("CREATE TABLE t(v TEXT); INSERT INTO t VALUES ('in the file')");
  w.keepLog();
  w.exec("INSERT INTO t VALUES ('only in the log')");
  databaseBytes held = bytesOf(live);
  ASSERT_FALSE(held.log.empty());

  auto db = openSqlite(sqliteWithLog(held.main, held.log).bytes);
  ASSERT_TRUE(db.has_value()) << db.error().text();
  EXPECT_EQ(column0(*db, "SELECT v FROM t ORDER BY rowid"),
            (std::vector<std::string>{"in the file", "only in the log"}));
  // The main file alone lacks the row: it came from the log.
  auto alone = openSqlite(sqliteWithLog(held.main, {}).bytes);
  ASSERT_TRUE(alone.has_value()) << alone.error().text();
  EXPECT_EQ(column0(*alone, "SELECT v FROM t"), std::vector<std::string>{"in the file"});
}

// Our reader never opens the machine's file, so a browser's hold on it cannot keep the history
// out: the collection reads the bytes (through the system, or from the volume when the file
// is in use) and hands them over.
TEST(SqliteDb, TheBytesOfADatabaseThatAnotherConnectionHoldsExclusivelyAreRead) {
  scratchFolder dir;
  std::string live = dir.file("live.db");
  sqliteWriter w(live);
  w.exec("CREATE TABLE t(v TEXT); INSERT INTO t VALUES ('kept')");
  // The browser's hold: an exclusive transaction, under which no other connection reads.
  w.exec("BEGIN EXCLUSIVE; INSERT INTO t VALUES ('not yet committed')");
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open_v2(live.c_str(), &other, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(other, "SELECT * FROM t", nullptr, nullptr, nullptr), SQLITE_BUSY);
  sqlite3_close(other);

  auto db = openSqlite(readWhole(live));
  ASSERT_TRUE(db.has_value()) << db.error().text();
  EXPECT_EQ(column0(*db, "SELECT v FROM t"), std::vector<std::string>{"kept"});
  w.exec("ROLLBACK");
}

TEST(SqliteDb, DamagedOrHostileFilesGiveSqlitesReason) {
  scratchFolder dir;
  struct {
    const char* name;
    std::function<void(const std::string& path)> make;
    const char* query;
    const char* reason;  // in the open's or the query's error
  } cases[] = {
      {"not a database", [](const std::string& p) { writeFile(p, std::string(4096, 'x')); }, "SELECT 1",
       "not a database"},
      {"empty", [](const std::string& p) { writeFile(p, ""); }, "SELECT v FROM t", "no such table"},
      {"truncated",
       [](const std::string& p) {
         makeWords(p, 2000);
         std::filesystem::resize_file(p, std::filesystem::file_size(p) / 2);
       },
       "SELECT count(word) FROM words", "malformed"},
      {"view that calls a function",
       [](const std::string& p) {
         sqliteWriter w(p);
         w.exec("CREATE VIEW t AS SELECT load_extension('/tmp/evil') AS v");
       },
       "SELECT v FROM t",
#ifdef _WIN32
       // The Windows program's SQLite is built without extension loading at all.
       "no such function: load_extension"},
#else
       "unsafe use of load_extension()"},
#endif
      {"trigger that calls a function",
       [](const std::string& p) {
         sqliteWriter w(p);
         w.exec(
             "CREATE TABLE t(v TEXT); CREATE TRIGGER x AFTER INSERT ON t BEGIN SELECT load_extension('e'); "
             "END;");
       },
       "INSERT INTO t VALUES (1)", "readonly"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.file(std::string(c.name) + ".db");
    c.make(path);
    std::string reason;
    auto db = openSqlite(readWhole(path));
    if (!db) {
      reason = db.error().text();
    } else {
      auto walk = db->each(
          c.query, [](const sqliteRow&) { return true; }, 100000);
      ASSERT_FALSE(walk.has_value());
      reason = walk.error().text();
    }
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
  }
}

TEST(SqliteDb, AQueryIsStoppedByItsStepBoundAndByAStopRequest) {
  scratchFolder dir;
  std::string path = dir.file("t.db");
  makeWords(path, 10);
  const char* endless =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT count(*) FROM n";

  auto bounded = openSqlite(readWhole(path), {}, sqliteLimits{.steps = 1'000'000});
  ASSERT_TRUE(bounded.has_value());
  auto walk = bounded->each(
      endless, [](const sqliteRow&) { return true; }, 1);
  ASSERT_FALSE(walk.has_value());
  EXPECT_NE(walk.error().msg.find("more than 1000000 steps"), std::string::npos) << walk.error().text();
  // The bound is per query: the next one runs.
  EXPECT_EQ(column0(*bounded, "SELECT count(*) FROM words"), std::vector<std::string>{"10"});

  std::stop_source stop;
  auto stopped = openSqlite(readWhole(path), stop.get_token());
  ASSERT_TRUE(stopped.has_value());
  int64_t rows = 0;
  auto halted = stopped->each(
      "SELECT words.word FROM words, words AS b, words AS c, words AS d",
      [&](const sqliteRow&) {
        if (++rows == 5) stop.request_stop();
        return true;
      },
      1'000'000);
  ASSERT_FALSE(halted.has_value());
  EXPECT_NE(halted.error().msg.find("a stop was requested"), std::string::npos) << halted.error().text();
  EXPECT_LT(rows, 5000);
}

TEST(SqliteDb, MemoryIsBoundedForAQueryThatWouldHoldMuch) {
  scratchFolder dir;
  std::string path = dir.file("t.db");
  makeWords(path, 10);
  struct {
    const char* name;
    bool countsMemory;
  } libraries[] = {
      {"a library that counts the memory in use", true},
      // As the static library of the Windows build is made, to spare the count's cost.
      {"a library built without the count", false},
  };
  for (const auto& library : libraries) {
    SCOPED_TRACE(library.name);
    ASSERT_EQ(sqlite3_shutdown(), SQLITE_OK);
    ASSERT_EQ(sqlite3_config(SQLITE_CONFIG_MEMSTATUS, library.countsMemory ? 1 : 0), SQLITE_OK);
    auto db = openSqlite(readWhole(path));
    ASSERT_TRUE(db.has_value());
    // A sort of 200 MiB in memory: the heap bound refuses it, where it would otherwise go on.
    auto walk = db->each(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
        "SELECT length(b) FROM (SELECT randomblob(1048576) AS b FROM n ORDER BY b)",
        [](const sqliteRow&) { return true; }, 1000);
    ASSERT_FALSE(walk.has_value());
    EXPECT_NE(walk.error().msg.find("out of memory"), std::string::npos) << walk.error().text();
  }
}
