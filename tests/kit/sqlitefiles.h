#pragma once
// Databases made by SQLite itself in a scratch folder for the tests of our reader: written
// through a connection of their own, which may stay open so that its write-ahead log keeps
// rows the main file lacks, as a browser's open profile does.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kit/scratch.h"

class sqliteWriter {
 public:
  explicit sqliteWriter(const std::string& path) {
    EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK) << path;
  }
  ~sqliteWriter() { sqlite3_close(db_); }
  sqliteWriter(const sqliteWriter&) = delete;
  sqliteWriter& operator=(const sqliteWriter&) = delete;

  void exec(const std::string& sql) {
    char* msg = nullptr;
    EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &msg), SQLITE_OK) << (msg ? msg : "") << "\n"
                                                                                 << sql;
    sqlite3_free(msg);
  }

  // From here on the writes stay in the "-wal" file for as long as this connection is open.
  void keepLog() { exec("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"); }

 private:
  sqlite3* db_ = nullptr;
};

// The bytes of a database and of its write-ahead log (none when it has no log), read as the
// collection reads them off the machine while the browser holds the files.
struct databaseBytes {
  std::vector<std::byte> main, log;
};
inline databaseBytes bytesOf(const std::string& path) {
  databaseBytes out{readWhole(path), {}};
  if (std::filesystem::exists(path + "-wal")) out.log = readWhole(path + "-wal");
  return out;
}
