#include "access/sqlitewal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "kit/scratch.h"

namespace {

#ifndef _WIN32
// The sqlite3 shell: Debian's own reader of the format, and a writer that keeps its log.
std::string sqlite(const std::string& database, const std::string& script) {
  std::string command = "sqlite3 -batch '" + database + "' 2>&1 <<'EOF'\n" + script + "\nEOF";
  FILE* p = popen(command.c_str(), "r");
  std::string out;
  char buf[4096];
  for (size_t n; p && (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  if (p) pclose(p);
  return out;
}

void writeFile(const std::string& path, std::span<const std::byte> bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A database in write-ahead mode whose writer is still open when the files are copied, as a
// running browser's are: three transactions are in the log only.
struct loggedDatabase {
  std::vector<std::byte> main, log;
};
loggedDatabase writerStillOpen(const std::string& folder) {
  std::string db = folder + "/History";
  sqlite(db,
         "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;\n"
         "CREATE TABLE urls(id INTEGER PRIMARY KEY, url TEXT, title TEXT);\n"
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)\n"
         "  INSERT INTO urls(url, title) SELECT 'https://example.org/' || i, 'page ' || i FROM n;\n"
         "PRAGMA wal_checkpoint(TRUNCATE);\n"
         "INSERT INTO urls(url, title) VALUES ('https://one.example/', 'first after the checkpoint');\n"
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)\n"
         "  INSERT INTO urls(url, title) SELECT 'https://two.example/' || i, printf('%.500c', 'x') FROM n;\n"
         "UPDATE urls SET title = 'changed in the last transaction' WHERE id = 7;\n"
         ".shell cp '" +
             db + "' '" + folder + "/copy' && cp '" + db + "-wal' '" + folder + "/copy-wal'\n");
  return {readWhole(folder + "/copy"), readWhole(folder + "/copy-wal")};
}

const char* const question = "SELECT count(*), max(id), (SELECT title FROM urls WHERE id = 7) FROM urls;";
#endif

TEST(SqliteLog, CommittedTransactionsAreAppliedAsSqliteAppliesThem) {
#ifdef _WIN32
  GTEST_SKIP() << "the sqlite3 shell that writes and checks the files is on Linux only";
#else
  scratchFolder folder;
  loggedDatabase written = writerStillOpen(folder.path());
  ASSERT_GT(written.log.size(), 32u) << "the writer kept no log";
  const size_t frame = 24 + 4096;

  struct testCase {
    const char* name;
    std::function<void(std::vector<std::byte>&)> change;
    bool noted, lastTransactionRead;
  };
  const testCase cases[] = {
      {"the log as the writer left it", [](std::vector<std::byte>&) {}, false, true},
      {"the last frame cut short", [](std::vector<std::byte>& log) { log.resize(log.size() - 100); }, true,
       false},
      {"a byte of the last transaction changed",
       [](std::vector<std::byte>& log) { log[log.size() - 10] ^= std::byte{1}; }, true, false},
      {"a frame of an older generation of the log (other salts) in the middle",
       [&](std::vector<std::byte>& log) { log[32 + 2 * frame + 8] ^= std::byte{0xff}; }, true, false},
  };
  for (const testCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::byte> log = written.log;
    c.change(log);
    sqliteImage ours = sqliteWithLog(written.main, log);
    EXPECT_EQ(!ours.notes.empty(), c.noted) << (ours.notes.empty() ? "" : ours.notes[0]);
    writeFile(folder.path() + "/ours", ours.bytes);
    // SQLite's own recovery of the same pair, on copies it may change.
    writeFile(folder.path() + "/theirs", written.main);
    writeFile(folder.path() + "/theirs-wal", log);
    std::string expected = sqlite(folder.path() + "/theirs", question);
    EXPECT_EQ(sqlite(folder.path() + "/ours", question), expected);
    EXPECT_EQ(expected.find("changed in the last transaction") != std::string::npos, c.lastTransactionRead)
        << expected;
    std::remove((folder.path() + "/theirs-wal").c_str());
    std::remove((folder.path() + "/theirs-shm").c_str());
  }
#endif
}

TEST(SqliteLog, ALogThatIsNotThisFilesLeavesTheFileAsItIsWithANote) {
  std::vector<std::byte> main(4096, std::byte{0});
  std::memcpy(main.data(), "SQLite format 3", 16);
  main[16] = std::byte{0x10};  // pages of 4096 bytes
  main[18] = main[19] = std::byte{2};
  std::vector<std::byte> noise(5000);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = std::byte(i * 131 + 7);
  std::vector<std::byte> otherPageSize(32 + 24 + 1024, std::byte{0});
  otherPageSize[0] = std::byte{0x37}, otherPageSize[1] = std::byte{0x7f}, otherPageSize[2] = std::byte{0x06},
  otherPageSize[3] = std::byte{0x82};
  otherPageSize[5] = std::byte{0x2d}, otherPageSize[6] = std::byte{0xe2}, otherPageSize[7] = std::byte{0x18};
  otherPageSize[10] = std::byte{0x04};  // 1024

  struct testCase {
    const char* name;
    std::vector<std::byte> log;
    bool noted;
  };
  const testCase cases[] = {
      {"no log", {}, false},
      {"a log shorter than its header", std::vector<std::byte>(20, std::byte{1}), false},
      {"not a log", noise, true},
      {"a log of pages of another size", otherPageSize, true},
  };
  for (const testCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::byte> handed = main;
    const std::byte* buffer = handed.data();
    sqliteImage ours = sqliteWithLog(std::move(handed), c.log);
    // The file is not copied: a history of hundreds of MiB is held once.
    EXPECT_EQ(ours.bytes.data(), buffer);
    EXPECT_EQ(!ours.notes.empty(), c.noted);
    EXPECT_EQ(ours.framesApplied, 0u);
    ASSERT_EQ(ours.bytes.size(), main.size());
    // The image is marked as a database without a log, so that SQLite reads it from memory.
    EXPECT_EQ(ours.bytes[18], std::byte{1});
    EXPECT_EQ(ours.bytes[19], std::byte{1});
    EXPECT_TRUE(std::equal(ours.bytes.begin() + 20, ours.bytes.end(), main.begin() + 20));
  }
}

}  // namespace
