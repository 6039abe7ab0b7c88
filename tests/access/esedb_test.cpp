#include "access/esedb.h"

#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "base/filetime.h"
#include "base/stamp.h"
#include "base/text.h"
#include "kit/esedbexport.h"
#include "kit/samples.h"
#include "kit/scratch.h"

namespace {

const std::string samples = sharedFolder("artefact-samples");
const std::string clean = samples + "/win10/SRUM-clean/SRUDB.dat";
const char* const networkTable = "{973F5D5C-1D90-4944-BE8E-24B94231A174}";

struct opened {
  std::vector<std::byte> bytes;
  std::unique_ptr<memoryAccess> in;
  std::vector<std::string> notes;
  esedbNote note = [this](const std::string& n) { notes.push_back(n); };
  result<std::unique_ptr<esedbDatabase>> db = fail("not opened");

  explicit opened(std::vector<std::byte> b) : bytes(std::move(b)) {
    in = std::make_unique<memoryAccess>(bytes);
    db = openEsedb(*in, note);
  }
};

// esedbexport's text of a value as ours would read it: numbers as they are, binary data as
// lower-case hex, and a date as "Feb 05, 2022 22:18:59.231231222".
std::string ourText(const esedbRecord& r, int column, uint32_t type) {
  switch (type) {
    case 8: {
      auto t = r.oleTime(column);
      if (!t) return "";
      std::tm f = utcFields(fromFiletime(*t));
      char buf[64];
      std::strftime(buf, sizeof buf, "%b %d, %Y %H:%M:%S", &f);
      return buf;
    }
    case 9:
    case 11: {
      auto b = r.binary(column);
      return b ? hexText(*b) : "";
    }
    default: {
      auto v = r.integer(column);
      return v ? std::to_string(*v) : "";
    }
  }
}

}  // namespace

TEST(Esedb, ReadsTheValuesThatTheReferenceReads) {
  REQUIRE_SAMPLES(samples);
#ifdef _WIN32
  GTEST_SKIP() << "esedbexport, the reference, runs on Linux only";
#else
  opened o(readWhole(clean));
  ASSERT_TRUE(o.db) << o.db.error().text();
  for (const char* name : {"SruDbIdMapTable", networkTable, "{D10CA2FE-6FCF-4F6D-848E-B2E99266FA89}"}) {
    std::vector<exportedRow> theirs = esedbExport(clean, name);
    auto t = (*o.db)->table(name);
    ASSERT_TRUE(t) << name;
    size_t at = 0;
    t->each([&](const esedbRecord& r) {
      EXPECT_LT(at, theirs.size()) << name;
      if (at >= theirs.size()) return false;
      for (size_t c = 0; c < t->columns().size(); ++c) {
        const esedbColumn& column = t->columns()[c];
        std::string expected = theirs[at][column.name];
        // esedbexport gives a time to the nanosecond; whole seconds are what a stamp keeps.
        if (column.type == 8) expected = expected.substr(0, expected.find('.'));
        EXPECT_EQ(ourText(r, static_cast<int>(c), column.type), expected)
            << name << " row " << at + 1 << " column " << column.name;
      }
      ++at;
      return true;
    });
    EXPECT_EQ(at, theirs.size()) << name;
  }
  EXPECT_TRUE(o.notes.empty()) << o.notes.front();
#endif
}

TEST(Esedb, ListsTablesAndColumns) {
  REQUIRE_SAMPLES(samples);
  opened o(readWhole(clean));
  ASSERT_TRUE(o.db) << o.db.error().text();
  EXPECT_EQ((*o.db)->state(), esedbState::cleanShutdown);
  EXPECT_EQ((*o.db)->pageSize(), 4096u);
  std::vector<std::string> names = (*o.db)->tableNames();
  ASSERT_EQ(names.size(), 11u);
  EXPECT_EQ(names[4], "SruDbIdMapTable");
  auto t = (*o.db)->table(networkTable);
  ASSERT_TRUE(t);
  std::vector<std::string> columns;
  for (const auto& c : t->columns()) columns.push_back(c.name + ":" + std::to_string(c.type));
  EXPECT_EQ(columns,
            (std::vector<std::string>{"AutoIncId:4", "TimeStamp:8", "AppId:4", "UserId:4", "InterfaceLuid:15",
                                      "L2ProfileId:4", "L2ProfileFlags:4", "BytesSent:15", "BytesRecvd:15"}));
  EXPECT_EQ(t->column("BytesRecvd"), 8);
  EXPECT_FALSE(t->column("BytesReceived"));
  EXPECT_FALSE((*o.db)->table("NoSuchTable"));
  EXPECT_EQ(o.notes, (std::vector<std::string>{"table NoSuchTable: the database has none"}));
}

TEST(Esedb, StopsATableAtItsCap) {
  REQUIRE_SAMPLES(samples);
  opened o(readWhole(clean));
  ASSERT_TRUE(o.db) << o.db.error().text();
  auto t = (*o.db)->table(networkTable);
  ASSERT_TRUE(t);
  int rows = 0;
  t->each(
      [&](const esedbRecord&) {
        ++rows;
        return true;
      },
      5);
  EXPECT_EQ(rows, 5);
  EXPECT_EQ(
      o.notes,
      (std::vector<std::string>{strf("table %s: it holds 23 records; the first 5 were read", networkTable)}));
}

// The header is checked before the library sees it: the library counts pages from the
// file's size less two header pages, which wraps around for a file shorter than those.
TEST(Esedb, RefusesAHeaderItCannotUse) {
  REQUIRE_SAMPLES(samples);
  const std::vector<std::byte> whole = readWhole(clean);
  auto withPageSize = [&](uint32_t size) {
    std::vector<std::byte> b = whole;
    for (int i = 0; i < 4; ++i) b[236 + i] = std::byte((size >> (8 * i)) & 0xFF);
    return b;
  };
  auto firstBytes = [&](size_t n) { return std::vector<std::byte>(whole.begin(), whole.begin() + n); };
  struct {
    const char* what;
    std::vector<std::byte> bytes;
    std::string error;
  } cases[] = {
      {"empty", {}, "the file is no ESE database"},
      {"no signature", std::vector<std::byte>(8192, std::byte{0x41}), "the file is no ESE database"},
      {"header cut", firstBytes(300), "the database's header ends after 300 of its 668 bytes"},
      {"page size 0", withPageSize(0),
       "the database's header gives a page size of 0 bytes, which the engine never writes"},
      {"page size huge", withPageSize(0x40000000),
       "the database's header gives a page size of 1073741824 bytes, which the engine never writes"},
      {"only the header pages", firstBytes(8192),
       "the database holds 8192 bytes, less than its header pages and one page of 4096 bytes"},
  };
  for (auto& c : cases) {
    opened o(std::move(c.bytes));
    ASSERT_FALSE(o.db) << c.what;
    EXPECT_EQ(o.db.error().text(), c.error) << c.what;
  }
}
