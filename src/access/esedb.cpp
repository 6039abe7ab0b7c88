#include "access/esedb.h"

#include <libesedb.h>

#include <array>
#include <cmath>
#include <cstring>

#include "access/bfiohandle.h"
#include "access/libyalerror.h"
#include "base/bytereader.h"
#include "base/text.h"

// The I/O layer inside libesedb carries the prefix "esedb_" (scripts/setup renames it), so
// its functions are named here rather than through a header our copy does not install.
#define HELPER(name) __asm__("esedb_" name)
extern "C" {
bfioInitializeCall esedbHandleInitialize HELPER("libbfio_handle_initialize");
int esedbHandleFree(intptr_t** handle, intptr_t** error) HELPER("libbfio_handle_free");
int libesedb_file_open_file_io_handle(libesedb_file_t* file, intptr_t* handle, int flags,
                                      libesedb_error_t** error);
}

namespace {

constexpr uint32_t headerSignature = 0x89ABCDEF;
// Offsets in the file header.
constexpr size_t signatureAt = 4, stateAt = 52, pageSizeAt = 236, headerBytes = 668;
// Days from 1601-01-01, where FILETIME counts from, to 1899-12-30, where OLE dates count from.
constexpr double oleEpochDays = 109205;
constexpr double ticksPerDay = 864'000'000'000.0;
// 10000-01-01 as a FILETIME count: no engine writes a later date.
constexpr double ticksMax = 2'650'467'744'000'000'000.0;

using libraryError = libyalError<libesedb_error_t, libesedb_error_free, libesedb_error_backtrace_sprint>;

// The notes of one table: the first esedbNotesPerTable written, the rest counted.
class tableNotes {
 public:
  tableNotes(const esedbNote& note, const std::string& table) : note(note), table(table) {}
  void operator()(const std::string& what) {
    if (++count <= esedbNotesPerTable) note(strf("table %s: %s", table.c_str(), what.c_str()));
  }
  void flush() {
    if (count > esedbNotesPerTable)
      note(strf("table %s: %d more notes left out", table.c_str(), count - esedbNotesPerTable));
    count = 0;
  }

 private:
  const esedbNote& note;
  const std::string& table;
  int count = 0;
};

template <class thing, int (*release)(thing**, libesedb_error_t**)>
struct owned {
  thing* p = nullptr;
  owned() = default;
  owned(const owned&) = delete;
  owned& operator=(const owned&) = delete;
  ~owned() {
    if (p) release(&p, nullptr);
  }
};
using ownedRecord = owned<libesedb_record_t, libesedb_record_free>;
using ownedLongValue = owned<libesedb_long_value_t, libesedb_long_value_free>;
using ownedColumn = owned<libesedb_column_t, libesedb_column_free>;
using ownedTable = owned<libesedb_table_t, libesedb_table_free>;

// A UTF-8 name that the library writes after telling its size.
template <class sizeCall, class getCall>
std::optional<std::string> libraryText(sizeCall sizeOf, getCall get, std::string& why) {
  libraryError err;
  size_t size = 0;
  if (sizeOf(&size, &err) != 1) {
    why = err.text();
    return std::nullopt;
  }
  if (size == 0) return std::string();
  if (size > esedbValueMax) {
    why = strf("a text of %zu bytes", size);
    return std::nullopt;
  }
  std::string text(size, '\0');
  if (get(reinterpret_cast<uint8_t*>(text.data()), size, &err) != 1) {
    why = err.text();
    return std::nullopt;
  }
  text.resize(std::strlen(text.c_str()));
  return validUTF8(text);
}

// A text that one of the library's objects gives through its own pair of functions.
template <class Object>
std::optional<std::string> objectText(Object* object, int (*sizeOf)(Object*, size_t*, libesedb_error_t**),
                                      int (*get)(Object*, uint8_t*, size_t, libesedb_error_t**),
                                      std::string& why) {
  return libraryText(
      [&](size_t* size, libesedb_error_t** e) { return sizeOf(object, size, e); },
      [&](uint8_t* text, size_t size, libesedb_error_t** e) { return get(object, text, size, e); }, why);
}

class record final : public esedbRecord {
 public:
  record(libesedb_record_t* r, const std::vector<esedbColumn>& columns, tableNotes& notes, int index)
      : r(r), columns(columns), notes(notes), index(index) {}

  std::optional<int64_t> integer(int column) const override {
    if (!valid(column)) return std::nullopt;
    auto data = raw(column);
    if (!data || data->empty()) return std::nullopt;
    byteReader in(*data);
    switch (columns[static_cast<size_t>(column)].type) {
      case LIBESEDB_COLUMN_TYPE_BOOLEAN:
      case LIBESEDB_COLUMN_TYPE_INTEGER_8BIT_UNSIGNED:
        return sized(in, 1, in.u8());
      case LIBESEDB_COLUMN_TYPE_INTEGER_16BIT_SIGNED:
        return sized(in, 2, static_cast<int16_t>(in.u16()));
      case LIBESEDB_COLUMN_TYPE_INTEGER_16BIT_UNSIGNED:
        return sized(in, 2, in.u16());
      case LIBESEDB_COLUMN_TYPE_INTEGER_32BIT_SIGNED:
        return sized(in, 4, static_cast<int32_t>(in.u32()));
      case LIBESEDB_COLUMN_TYPE_INTEGER_32BIT_UNSIGNED:
        return sized(in, 4, in.u32());
      case LIBESEDB_COLUMN_TYPE_CURRENCY:
      case LIBESEDB_COLUMN_TYPE_INTEGER_64BIT_SIGNED:
        return sized(in, 8, static_cast<int64_t>(in.u64()));
      default:
        return std::nullopt;
    }
  }

  std::optional<uint64_t> filetime(int column) const override {
    auto v = integer(column);
    if (!v || *v < 0) return std::nullopt;
    return static_cast<uint64_t>(*v);
  }

  std::optional<uint64_t> oleTime(int column) const override {
    if (!valid(column) || columns[static_cast<size_t>(column)].type != LIBESEDB_COLUMN_TYPE_DATE_TIME)
      return std::nullopt;
    auto data = raw(column);
    if (!data || data->size() != 8) return std::nullopt;
    byteReader in(*data);
    uint64_t bits = in.u64();
    double days = 0;
    std::memcpy(&days, &bits, sizeof days);
    if (!std::isfinite(days)) return std::nullopt;
    // Before 1899-12-30 the whole days count back while the time of day still counts forward.
    double whole = std::trunc(days);
    double ticks = (whole + std::fabs(days - whole) + oleEpochDays) * ticksPerDay;
    if (ticks < 0 || ticks >= ticksMax) return std::nullopt;
    return static_cast<uint64_t>(std::llround(ticks));
  }

  std::optional<std::vector<std::byte>> binary(int column) const override {
    if (!valid(column) || !present(column)) return std::nullopt;
    std::optional<bool> isLong = longValue(column);
    if (!isLong) return std::nullopt;
    libraryError err;
    size_t size = 0;
    if (*isLong) {
      ownedLongValue lv;
      size64_t whole = 0;
      if (libesedb_record_get_long_value(r, column, &lv.p, &err) != 1 ||
          libesedb_long_value_get_data_size(lv.p, &whole, &err) != 1)
        return refused(column, err);
      if (whole > esedbValueMax) return tooLarge(column, whole);
      std::vector<std::byte> out(static_cast<size_t>(whole));
      if (!out.empty() &&
          libesedb_long_value_get_data(lv.p, reinterpret_cast<uint8_t*>(out.data()), out.size(), &err) != 1)
        return refused(column, err);
      return out;
    }
    if (libesedb_record_get_value_binary_data_size(r, column, &size, &err) != 1) return refused(column, err);
    if (size > esedbValueMax) return tooLarge(column, size);
    std::vector<std::byte> out(size);
    if (size > 0 && libesedb_record_get_value_binary_data(r, column, reinterpret_cast<uint8_t*>(out.data()),
                                                          size, &err) != 1)
      return refused(column, err);
    return out;
  }

  std::optional<std::string> text(int column) const override {
    if (!valid(column) || !present(column)) return std::nullopt;
    std::optional<bool> isLong = longValue(column);
    if (!isLong) return std::nullopt;
    std::string why;
    std::optional<std::string> out;
    if (*isLong) {
      ownedLongValue lv;
      libraryError err;
      if (libesedb_record_get_long_value(r, column, &lv.p, &err) != 1) return refused(column, err);
      out = objectText(lv.p, libesedb_long_value_get_utf8_string_size, libesedb_long_value_get_utf8_string,
                       why);
    } else {
      out = libraryText(
          [&](size_t* size, libesedb_error_t** e) {
            return libesedb_record_get_value_utf8_string_size(r, column, size, e);
          },
          [&](uint8_t* text, size_t size, libesedb_error_t** e) {
            return libesedb_record_get_value_utf8_string(r, column, text, size, e);
          },
          why);
    }
    if (!out) notes(strf("record %d, column %s: %s", index, name(column), why.c_str()));
    return out;
  }

 private:
  bool valid(int column) const { return column >= 0 && static_cast<size_t>(column) < columns.size(); }
  const char* name(int column) const { return columns[static_cast<size_t>(column)].name.c_str(); }

  static std::optional<int64_t> sized(const byteReader& in, size_t size, int64_t value) {
    if (in.failed || in.data.size() != size) return std::nullopt;
    return value;
  }

  std::optional<std::vector<std::byte>> raw(int column) const {
    libraryError err;
    size_t size = 0;
    if (libesedb_record_get_value_data_size(r, column, &size, &err) != 1) return refused(column, err);
    // Fixed columns are eight bytes at most; more is no value we read as a number.
    if (size > 16) return std::nullopt;
    std::vector<std::byte> out(size);
    if (size > 0 &&
        libesedb_record_get_value_data(r, column, reinterpret_cast<uint8_t*>(out.data()), size, &err) != 1)
      return refused(column, err);
    return out;
  }

  // The library refuses to give an empty value as binary data or text; it is no value.
  bool present(int column) const {
    libraryError err;
    size_t size = 0;
    if (libesedb_record_get_value_data_size(r, column, &size, &err) != 1) {
      (void)refused(column, err);
      return false;
    }
    return size > 0;
  }

  std::optional<bool> longValue(int column) const {
    libraryError err;
    int is = libesedb_record_is_long_value(r, column, &err);
    if (is < 0) {
      notes(strf("record %d, column %s: %s", index, name(column), err.text().c_str()));
      return std::nullopt;
    }
    return is == 1;
  }

  std::nullopt_t refused(int column, const libraryError& err) const {
    notes(strf("record %d, column %s: %s", index, name(column), err.text().c_str()));
    return std::nullopt;
  }
  std::nullopt_t tooLarge(int column, uint64_t size) const {
    notes(strf("record %d, column %s: a value of %llu bytes, over the %zu read, was left out", index,
               name(column), static_cast<unsigned long long>(size), esedbValueMax));
    return std::nullopt;
  }

  libesedb_record_t* r;
  const std::vector<esedbColumn>& columns;
  tableNotes& notes;
  int index;
};

class table final : public esedbTable {
 public:
  table(libesedb_table_t* t, std::string name, const esedbNote& note)
      : t(t), name_(std::move(name)), note(note) {
    tableNotes notes(note, name_);
    libraryError err;
    int count = 0;
    if (libesedb_table_get_number_of_columns(t, &count, 0, &err) != 1) {
      notes(strf("its columns could not be read: %s", err.text().c_str()));
      return;
    }
    if (count > esedbColumnsMax) {
      notes(strf("it has %d columns; the first %d were read", count, esedbColumnsMax));
      count = esedbColumnsMax;
    }
    for (int i = 0; i < count; ++i) {
      ownedColumn c;
      libraryError columnErr;
      esedbColumn out;
      std::string why;
      if (libesedb_table_get_column(t, i, &c.p, 0, &columnErr) != 1 ||
          libesedb_column_get_type(c.p, &out.type, &columnErr) != 1) {
        // Its place must still be kept, for the record's values follow the columns.
        notes(strf("column %d could not be read: %s", i + 1, columnErr.text().c_str()));
        columns_.push_back(std::move(out));
        continue;
      }
      auto name = objectText(c.p, libesedb_column_get_utf8_name_size, libesedb_column_get_utf8_name, why);
      if (!name) notes(strf("the name of column %d could not be read: %s", i + 1, why.c_str()));
      out.name = name.value_or("");
      columns_.push_back(std::move(out));
    }
    notes.flush();
  }
  ~table() override { libesedb_table_free(&t, nullptr); }

  const std::string& name() const override { return name_; }
  const std::vector<esedbColumn>& columns() const override { return columns_; }

  void each(const std::function<bool(const esedbRecord&)>& each, int64_t max) override {
    tableNotes notes(note, name_);
    libraryError err;
    int count = 0;
    if (libesedb_table_get_number_of_records(t, &count, &err) != 1) {
      notes(strf("its records could not be counted, none was read: %s", err.text().c_str()));
      notes.flush();
      return;
    }
    int64_t limit = std::min<int64_t>(count, max);
    if (count > limit)
      notes(strf("it holds %d records; the first %lld were read", count, static_cast<long long>(limit)));
    for (int i = 0; i < limit; ++i) {
      ownedRecord r;
      libraryError recordErr;
      if (libesedb_table_get_record(t, i, &r.p, &recordErr) != 1) {
        notes(strf("record %d of %d could not be read and ends the table: %s", i + 1, count,
                   recordErr.text().c_str()));
        break;
      }
      if (!each(record(r.p, columns_, notes, i + 1))) break;
    }
    notes.flush();
  }

 private:
  libesedb_table_t* t;
  std::string name_;
  const esedbNote& note;
  std::vector<esedbColumn> columns_;
};

class database final : public esedbDatabase {
 public:
  database(const esedbNote& note, esedbState state, uint32_t pageSize)
      : note(note), state_(state), pageSize_(pageSize) {}
  ~database() override {
    if (file) {
      libesedb_file_close(file, nullptr);
      libesedb_file_free(&file, nullptr);
    }
    if (io) esedbHandleFree(&io, nullptr);
  }

  esedbState state() const override { return state_; }
  uint32_t pageSize() const override { return pageSize_; }

  std::vector<std::string> tableNames() override {
    std::vector<std::string> names;
    libraryError err;
    int count = 0;
    if (libesedb_file_get_number_of_tables(file, &count, &err) != 1) {
      note(strf("the catalogue's tables could not be counted: %s", err.text().c_str()));
      return names;
    }
    if (count > esedbTablesMax) {
      note(strf("the catalogue names %d tables; the first %d were read", count, esedbTablesMax));
      count = esedbTablesMax;
    }
    for (int i = 0; i < count; ++i) {
      ownedTable t;
      libraryError tableErr;
      std::string why;
      std::optional<std::string> name;
      if (libesedb_file_get_table(file, i, &t.p, &tableErr) == 1)
        name = objectText(t.p, libesedb_table_get_utf8_name_size, libesedb_table_get_utf8_name, why);
      else
        why = tableErr.text();
      if (name)
        names.push_back(std::move(*name));
      else
        note(strf("table %d of the catalogue could not be read: %s", i + 1, why.c_str()));
    }
    return names;
  }

  std::unique_ptr<esedbTable> table(const std::string& name) override {
    libraryError err;
    libesedb_table_t* t = nullptr;
    int got = libesedb_file_get_table_by_utf8_name(file, reinterpret_cast<const uint8_t*>(name.data()),
                                                   name.size(), &t, &err);
    if (got == 1) return std::make_unique<::table>(t, name, note);
    note(got == 0 ? strf("table %s: the database has none", name.c_str())
                  : strf("table %s could not be opened: %s", name.c_str(), err.text().c_str()));
    return nullptr;
  }

  intptr_t* io = nullptr;
  libesedb_file_t* file = nullptr;

 private:
  const esedbNote& note;
  esedbState state_;
  uint32_t pageSize_;
};

bool enginePageSize(uint32_t size) {
  for (uint32_t s : {0x800u, 0x1000u, 0x2000u, 0x4000u, 0x8000u})
    if (size == s) return true;
  return false;
}

}  // namespace

std::optional<int> esedbTable::column(std::string_view name) const {
  const auto& all = columns();
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i].name == name) return static_cast<int>(i);
  return std::nullopt;
}

bool esedbSignature(std::span<const std::byte> head) {
  byteReader in(head);
  in.skip(signatureAt);
  return in.u32() == headerSignature && !in.failed;
}

result<std::unique_ptr<esedbDatabase>> openEsedb(randomAccess& in, const esedbNote& note) {
  std::vector<std::byte> header(headerBytes);
  auto got = in.readAt(0, header);
  if (!got) return std::unexpected(got.error());
  auto size = in.size();
  if (!size) return std::unexpected(size.error());
  if (!esedbSignature(std::span(header).first(*got))) return fail("the file is no ESE database");
  if (*got < headerBytes)
    return fail(strf("the database's header ends after %zu of its %zu bytes", *got, headerBytes));
  byteReader fields(header);
  fields.skip(stateAt);
  auto state = static_cast<esedbState>(fields.u32());
  fields.skip(pageSizeAt - stateAt - 4);
  uint32_t pageSize = fields.u32();
  // The library takes a page size from the header and counts pages from the file's size less
  // the two header pages; a size it would not expect, or a file too short for those pages and
  // one more, would make that count wrap around.
  if (!enginePageSize(pageSize))
    return fail(
        strf("the database's header gives a page size of %u bytes, which the engine never writes", pageSize));
  if (*size < 3 * static_cast<int64_t>(pageSize))
    return fail(strf("the database holds %lld bytes, less than its header pages and one page of %u bytes",
                     static_cast<long long>(*size), pageSize));

  auto db = std::make_unique<database>(note, state, pageSize);
  auto io = bfioHandleOver(in, esedbHandleInitialize, [](intptr_t* e) {
    auto* err = reinterpret_cast<libesedb_error_t*>(e);
    if (err) libesedb_error_free(&err);
    return error{"open", {}, 0, "the database reader could not be started"};
  });
  if (!io) return std::unexpected(io.error());
  db->io = *io;
  libraryError err;
  if (libesedb_file_initialize(&db->file, &err) != 1)
    return fail(strf("the database reader: %s", err.text().c_str()));
  if (libesedb_file_open_file_io_handle(db->file, db->io, LIBESEDB_OPEN_READ, &err) != 1) {
    libesedb_file_free(&db->file, nullptr);
    return fail(strf("the database could not be opened: %s", err.text().c_str()));
  }
  return std::unique_ptr<esedbDatabase>(std::move(db));
}
