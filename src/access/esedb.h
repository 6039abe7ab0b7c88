#pragma once
// ESE databases (the resource usage database SRUDB.dat among them), read through libesedb
// from any randomAccess: a database of a gigabyte streams through the library's page cache
// and is never held whole. Whatever the file holds is read within bounds; damage becomes a
// note, and a table that cannot be read further ends there while the other tables are read.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "sys/randomaccess.h"

constexpr int esedbTablesMax = 4096;
constexpr int esedbColumnsMax = 1024;
constexpr int64_t esedbRecordsMax = 50'000'000;
// No value of the databases we read comes near this; a larger one is read as missing.
constexpr size_t esedbValueMax = 64 << 10;
// The notes of one table beyond this are counted, not written, so damage cannot flood them.
constexpr int esedbNotesPerTable = 20;

// The database's state in its header, as the engine left it.
enum class esedbState : uint32_t {
  justCreated = 1,
  dirtyShutdown = 2,
  cleanShutdown = 3,
  beingConverted = 4,
  forceDetach = 5
};

using esedbNote = std::function<void(const std::string&)>;

struct esedbColumn {
  std::string name;
  uint32_t type = 0;  // the engine's column type (JET_coltyp): 4 Long, 8 DateTime, 11 LongBinary...
};

// One record of a table, valid while the callback that was given it runs. A value that is
// absent, of another type, over esedbValueMax or refused by the library is nothing; a
// refusal is also noted.
class esedbRecord {
 public:
  virtual ~esedbRecord() = default;
  // Any integer, boolean or currency column.
  virtual std::optional<int64_t> integer(int column) const = 0;
  // An integer column that holds a FILETIME count.
  virtual std::optional<uint64_t> filetime(int column) const = 0;
  // A DateTime column (an OLE automation date: days since 1899-12-30), as a FILETIME count;
  // nothing for a date before 1601 or past the year 9999.
  virtual std::optional<uint64_t> oleTime(int column) const = 0;
  virtual std::optional<std::vector<std::byte>> binary(int column) const = 0;
  virtual std::optional<std::string> text(int column) const = 0;  // UTF-8
};

// A table, used while its database is open.
class esedbTable {
 public:
  virtual ~esedbTable() = default;
  virtual const std::string& name() const = 0;
  // Up to esedbColumnsMax of them; a column's number is its place here.
  virtual const std::vector<esedbColumn>& columns() const = 0;
  std::optional<int> column(std::string_view name) const;
  // The records in the table's order, up to `max` (a note when more remain); false from
  // `each` stops. A record the library cannot read ends the table with a note.
  virtual void each(const std::function<bool(const esedbRecord&)>& each, int64_t max = esedbRecordsMax) = 0;
};

class esedbDatabase {
 public:
  virtual ~esedbDatabase() = default;
  virtual esedbState state() const = 0;
  virtual uint32_t pageSize() const = 0;
  // The names of the tables in the catalogue, up to esedbTablesMax.
  virtual std::vector<std::string> tableNames() = 0;
  // Nothing, with a note, when there is no such table or the library cannot open it.
  virtual std::unique_ptr<esedbTable> table(const std::string& name) = 0;
};

// Whether bytes begin as an ESE database header does.
bool esedbSignature(std::span<const std::byte> head);

// Opens the database that `in` holds; `in` and `note` must outlive it. An error when the file
// is no ESE database, its header is unusable (a page size the engine never writes, fewer
// bytes than its header pages and one page) or the library cannot read its catalogue.
result<std::unique_ptr<esedbDatabase>> openEsedb(randomAccess& in, const esedbNote& note);
