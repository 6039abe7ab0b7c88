#include "access/sqlitedb.h"

#include <sqlite3.h>

#include <mutex>

#include "base/text.h"

namespace {

// The progress handler is called after this many steps of SQLite's machine: often enough
// that a stop is seen within milliseconds, seldom enough to cost nothing.
constexpr int stepsPerCall = 1000;
// The longest row SQLite will build: a hostile file may declare a value of a gigabyte in
// its overflow chain, which would otherwise be read whole before the heap limit refuses it.
constexpr int rowBytesMax = 16 << 20;
// Pages kept in memory per connection, in KiB (a negative cache_size counts KiB).
constexpr const char* settings =
    "PRAGMA trusted_schema=OFF; PRAGMA cell_size_check=ON; PRAGMA query_only=ON; "
    "PRAGMA temp_store=MEMORY; PRAGMA mmap_size=0; PRAGMA cache_size=-8192;";

// The heap limit holds for every connection of the process. SQLite keeps it only while it
// counts the memory in use, which a library may be built without (the count costs a little on
// each allocation); the count can be turned on only before SQLite starts, which the first open
// does, and is refused harmlessly after. Both on every open, under one lock, as SQLite may have
// been shut down and started again in between.
void limitHeap() {
  static std::mutex m;
  std::lock_guard lock(m);
  (void)sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 1);
  sqlite3_hard_heap_limit64(sqliteHeapMax);
}

std::string sqlText(std::string_view name) {
  std::string out = "'";
  for (char c : name) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

}  // namespace

struct sqliteDb::state {
  // The database's bytes, which SQLite reads in place until the destructor's body closes the
  // connection; freed only after that.
  std::vector<std::byte> image;
  sqlite3* db = nullptr;
  std::stop_token stop;
  sqliteLimits limits;
  int64_t steps = 0;
  ~state() { sqlite3_close_v2(db); }

  // Why SQLite was told to stop, put beside its own "interrupted".
  std::string interruption() const {
    if (stop.stop_requested()) return "a stop was requested";
    return strf("the query took more than %lld steps", static_cast<long long>(limits.steps));
  }

  error failure(int code, std::string_view sql) const {
    std::string msg = sqlite3_errmsg(db);
    if ((code & 0xff) == SQLITE_INTERRUPT) msg += " (" + interruption() + ")";
    return error{"sqlite", std::string(sql.substr(0, 60)), code, msg};
  }
};

int sqliteRow::columns() const { return sqlite3_column_count(st_); }

bool sqliteRow::null(int column) const { return sqlite3_column_type(st_, column) == SQLITE_NULL; }

std::optional<int64_t> sqliteRow::integer(int column) const {
  if (null(column)) return std::nullopt;
  return sqlite3_column_int64(st_, column);
}

std::optional<std::string> sqliteRow::text(int column) const {
  if (null(column)) return std::nullopt;
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(st_, column));
  if (!bytes) return std::string();
  size_t n = static_cast<size_t>(sqlite3_column_bytes(st_, column));
  if (n > valueMax_) {
    n = valueMax_;
    // Cut before a character, not inside one.
    while (n > 0 && (static_cast<unsigned char>(bytes[n]) & 0xc0) == 0x80) --n;
  }
  return std::string(bytes, n);
}

sqliteDb::sqliteDb(std::unique_ptr<state> s) : s_(std::move(s)) {}
sqliteDb::~sqliteDb() = default;
sqliteDb::sqliteDb(sqliteDb&&) noexcept = default;
sqliteDb& sqliteDb::operator=(sqliteDb&&) noexcept = default;

result<sqliteWalk> sqliteDb::each(std::string_view sql, const std::function<bool(const sqliteRow&)>& row,
                                  int64_t maxRows) {
  s_->steps = 0;
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(s_->db, sql.data(), static_cast<int>(sql.size()), &st, nullptr);
  if (rc != SQLITE_OK) {
    error e = s_->failure(rc, sql);
    sqlite3_finalize(st);
    return std::unexpected(e);
  }
  sqliteWalk walk;
  sqliteRow current(st, s_->limits.valueBytes);
  for (;;) {
    rc = sqlite3_step(st);
    if (rc != SQLITE_ROW) break;
    if (walk.rows >= maxRows || !row(current)) {
      walk.more = true;
      rc = SQLITE_DONE;
      break;
    }
    ++walk.rows;
  }
  std::optional<error> e;
  if (rc != SQLITE_DONE) e = s_->failure(rc, sql);
  sqlite3_finalize(st);
  if (e) return std::unexpected(*e);
  return walk;
}

result<std::vector<std::string>> sqliteDb::columnsOf(std::string_view table) {
  std::vector<std::string> names;
  // A browser's table has some tens of columns; a hostile one is cut here.
  constexpr int64_t columnsMax = 2000;
  auto walk = each(
      "SELECT name FROM pragma_table_info(" + sqlText(table) + ")",
      [&](const sqliteRow& r) {
        names.push_back(r.text(0).value_or(""));
        return true;
      },
      columnsMax);
  if (!walk) return std::unexpected(walk.error());
  return names;
}

result<sqliteDb> openSqlite(std::vector<std::byte> image, std::stop_token stop, sqliteLimits limits) {
  limitHeap();
  auto s = std::make_unique<sqliteDb::state>();
  s->image = std::move(image);
  s->stop = std::move(stop);
  s->limits = limits;
  const std::string what = strf("a database image of %zu bytes", s->image.size());
  int rc = sqlite3_open_v2(":memory:", &s->db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = s->db ? sqlite3_errmsg(s->db) : "out of memory";
    return std::unexpected(error{"open", what, rc, msg});
  }
  // SQLite reads the image where it lies. The buffer is ours: allocated outside SQLite's heap
  // and its limit, so it is neither freed nor grown by SQLite (no FREEONCLOSE, no RESIZEABLE)
  // and, read-only, never written.
  static std::byte none{};
  auto* data = reinterpret_cast<unsigned char*>(s->image.empty() ? &none : s->image.data());
  auto size = static_cast<sqlite3_int64>(s->image.size());
  rc = sqlite3_deserialize(s->db, "main", data, size, size, SQLITE_DESERIALIZE_READONLY);
  if (rc != SQLITE_OK) return std::unexpected(error{"open", what, rc, sqlite3_errmsg(s->db)});
  sqlite3_extended_result_codes(s->db, 1);
  // Nothing a file holds may run code of ours or of a library: no extensions, no functions
  // that are not harmless called from its schema, no view or trigger run on our behalf.
  int off = 0;
  sqlite3_db_config(s->db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(s->db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, off, nullptr);
  sqlite3_db_config(s->db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, off, nullptr);
  sqlite3_db_config(s->db, SQLITE_DBCONFIG_ENABLE_TRIGGER, off, nullptr);
  sqlite3_db_config(s->db, SQLITE_DBCONFIG_ENABLE_VIEW, off, nullptr);
  sqlite3_limit(s->db, SQLITE_LIMIT_LENGTH, rowBytesMax);
  sqlite3_limit(s->db, SQLITE_LIMIT_ATTACHED, 0);
  sqlite3_progress_handler(
      s->db, stepsPerCall,
      [](void* p) -> int {
        auto* st = static_cast<sqliteDb::state*>(p);
        st->steps += stepsPerCall;
        return st->stop.stop_requested() || st->steps > st->limits.steps ? 1 : 0;
      },
      s.get());
  char* msg = nullptr;
  rc = sqlite3_exec(s->db, settings, nullptr, nullptr, &msg);
  if (rc != SQLITE_OK) {
    error e{"open", what, rc, msg ? msg : sqlite3_errstr(rc)};
    sqlite3_free(msg);
    return std::unexpected(e);
  }
  sqliteDb db(std::move(s));
  // The schema is read here, so that a file that is no database, or whose schema SQLite
  // refuses, fails at the open and not in the middle of a walk.
  auto schema = db.each(
      "SELECT count(*) FROM sqlite_schema", [](const sqliteRow&) { return true; }, 1);
  if (!schema) return std::unexpected(error{"open", what, schema.error().code, schema.error().msg});
  return db;
}
