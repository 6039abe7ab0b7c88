#pragma once
// SQLite databases that the examined machine wrote (browser histories), read through SQLite
// itself from an image of the file in our memory, its write-ahead log already laid over it
// (access/sqlitewal.h): no copy of a user's browsing is written to any disk, the examined
// machine's least of all. The machine chose every byte of them, schema included, so the
// connection trusts nothing in them: read-only, no extensions, no functions called from the
// schema, views and triggers off, cells checked, memory capped and every query bounded in
// steps and rows.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

struct sqlite3;
struct sqlite3_stmt;

// SQLite's heap in the whole process: more than a history's page cache and sorts need,
// little beside the collector's own ceiling.
constexpr int64_t sqliteHeapMax = int64_t{64} << 20;
// Steps of SQLite's machine per query: a walk of a few hundred thousand rows takes some tens
// of millions; a hostile b-tree or schema that would loop is stopped well before a minute.
constexpr int64_t sqliteStepsMax = int64_t{2'000'000'000};
// No text or blob of a history comes near this (a data: address may); longer ones are cut.
constexpr size_t sqliteValueMax = 64 << 10;

struct sqliteLimits {
  int64_t steps = sqliteStepsMax;
  size_t valueBytes = sqliteValueMax;
};

// One row of a walk, valid while the callback that was given it runs.
class sqliteRow {
 public:
  explicit sqliteRow(sqlite3_stmt* st, size_t valueMax) : st_(st), valueMax_(valueMax) {}
  int columns() const;
  bool null(int column) const;
  // Nothing for NULL; an integer stored as text or real is converted as SQLite converts it.
  std::optional<int64_t> integer(int column) const;
  // Nothing for NULL; UTF-8 as stored (invalid bytes stay), cut to the value bound.
  std::optional<std::string> text(int column) const;

 private:
  sqlite3_stmt* st_;
  size_t valueMax_;
};

// How a walk ended when it did not fail.
struct sqliteWalk {
  int64_t rows = 0;   // rows handed to the callback
  bool more = false;  // the row cap or the callback ended it before the last row
};

class sqliteDb {
 public:
  ~sqliteDb();
  sqliteDb(sqliteDb&&) noexcept;
  sqliteDb& operator=(sqliteDb&&) noexcept;

  // Each row of one statement, up to `maxRows`; false from the callback stops. An error
  // carries SQLite's own message (a damaged page, the step bound, a stop request); rows
  // handed before it stay with the caller.
  result<sqliteWalk> each(std::string_view sql, const std::function<bool(const sqliteRow&)>& row,
                          int64_t maxRows);

  // The names of a table's columns in their order; empty when there is no such table.
  result<std::vector<std::string>> columnsOf(std::string_view table);

 private:
  struct state;
  explicit sqliteDb(std::unique_ptr<state> s);
  std::unique_ptr<state> s_;
  friend result<sqliteDb> openSqlite(std::vector<std::byte>, std::stop_token, sqliteLimits);
};

// Opens a database image, held by the sqliteDb until it is gone and never written to. The
// image is one sqliteWithLog gives: marked as a database without a log, which memory cannot
// have. An error when the image is no database SQLite can read or its schema is refused.
result<sqliteDb> openSqlite(std::vector<std::byte> image, std::stop_token stop = {},
                            sqliteLimits limits = {});
