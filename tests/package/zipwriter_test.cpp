#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "base/stamp.h"
#include "kit/scratch.h"
#include "kit/ziptest.h"
#include "package/zipformat.h"

using namespace std::chrono;
namespace fs = std::filesystem;

namespace {

// A mixed archive: both methods, empty entries, names outside ASCII, times in and out of range.
std::vector<testEntry> mixedEntries() {
  return {
      {"README.txt", "read me first\n", at(2024y / May / 1, 9h + 30min)},
      {"logs/app.log", logText(300'000), at(2024y / May / 2, 23h + 59min + 58s)},
      {"logs/app.log.gz", noise(70'000, 1), at(2024y / January / 1, 0s)},
      {"Report.GZ", noise(5'000, 2), std::nullopt},
      {"empty.txt", "", at(2024y / May / 1, 12h)},
      {"empty.zst", "", std::nullopt},
      {"users/J\xC3\xBCrgen/\xD0\xBB\xD0\xBE\xD0\xB3.txt",
       "Gr\xC3\xBC\xC3\x9F"
       "e\n",
       at(2024y / June / 3, 8h)},
      {"old.txt", "from 1979\n", at(1979y / December / 31, 0h)},
      {"future.txt", "from 2100\n", at(2100y / January / 2, 0h)},
      {"samples/tool.exe.sample", noise(200'000, 3), at(2024y / May / 1, 9h)},
  };
}

struct layoutCase {
  const char* what;
  zipOptions options;
};

// The zip64 thresholds lowered so that small archives take every zip64 form.
const layoutCase layoutCases[] = {
    {"plain", {}},
    {"every size and offset in zip64 fields", {.zip64Sizes = 1}},
    {"only the later entries and the directory in zip64", {.zip64Sizes = 100'000}},
    {"entry count in the zip64 end record", {.zip64Count = 3}},
    {"fastest deflate", {.level = 0}},
    {"pieces of 4 KiB deflated on two threads and joined", {.pieceSize = 4096}},
    {"pieces of 3000 bytes deflated on the caller's thread", {.threads = 0, .pieceSize = 3000}},
};

void PrintTo(const layoutCase& c, std::ostream* os) { *os << c.what; }

class writerLayout : public testing::TestWithParam<layoutCase> {};

TEST_P(writerLayout, ourReaderGetsEveryEntryBack) {
  auto entries = mixedEntries();
  auto archive = writeArchive(entries, GetParam().options);
  memoryAccess file(archive);
  auto reader = zipReader::open(file);
  ASSERT_TRUE(reader) << reader.error().text();
  ASSERT_EQ(reader->entries().size(), entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const zipEntry& e = reader->entries()[i];
    EXPECT_EQ(e.name, entries[i].name);
    EXPECT_EQ(e.size, entries[i].data.size());
    auto data = readEntry(*reader, i);
    ASSERT_TRUE(data) << e.name << ": " << data.error().text();
    EXPECT_TRUE(*data == entries[i].data) << e.name;
  }
}

// The real 7-Zip, so that our reader and writer cannot agree on a mistake.
// scripts/setup installs 7-Zip, so a missing one is a failure, not a reason to skip.
const std::string sevenZip = "/usr/bin/7zz";

int run(const std::string& command) {
  int rc = std::system((command + " >/dev/null 2>&1").c_str());
#ifndef _WIN32
  if (WIFEXITED(rc)) return WEXITSTATUS(rc);
#endif
  return rc;
}

TEST_P(writerLayout, sevenZipTestsAndExtractsIt) {
#ifdef _WIN32
  GTEST_SKIP() << "7-Zip is a Linux program here: the native run checks this";
#endif
  ASSERT_TRUE(fs::exists(sevenZip)) << "7zz is missing: scripts/setup installs it";
  scratchFolder folder;
  std::string zip = folder.file("a.zip");
  ASSERT_TRUE(writeSmallFile(zip, writeArchive(mixedEntries(), GetParam().options)));

  ASSERT_EQ(run(sevenZip + " t " + zip), 0);
  ASSERT_EQ(run(sevenZip + " x -o" + folder.file("out") + " " + zip), 0);
  for (const auto& e : mixedEntries()) {
    fs::path file = fs::path(folder.file("out")) / fs::path(e.name);
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << e.name;
    std::string data((std::istreambuf_iterator<char>(in)), {});
    EXPECT_TRUE(data == e.data) << e.name;
    auto year = e.modified ? year_month_day(floor<days>(*e.modified)).year() : 0y;
    if (year >= 1980y && year <= 2099y) {
      auto written = file_clock::to_sys(fs::last_write_time(file));
      EXPECT_EQ(floor<seconds>(written), *e.modified) << e.name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(zip, writerLayout, testing::ValuesIn(layoutCases));

struct localHeader {
  uint16_t flags, method, dosTime, dosDate;
  std::vector<std::byte> extra;
};

localHeader firstHeader(const std::vector<std::byte>& archive) {
  EXPECT_EQ(le32(archive, 0), zip::localSignature);
  size_t nameLength = le16(archive, 26), extraLength = le16(archive, 28);
  auto extra =
      std::vector(archive.begin() + 30 + nameLength, archive.begin() + 30 + nameLength + extraLength);
  return {le16(archive, 6), le16(archive, 8), le16(archive, 10), le16(archive, 12), extra};
}

TEST(zipWriter, choosesMethodAndFlagsByName) {
  struct {
    const char* name;
    uint16_t method;
    bool utf8;
  } cases[] = {
      {"Report.GZ", zip::methodStored, false},
      {"report.gzip", zip::methodDeflate, false},
      {"a.tar.gz", zip::methodStored, false},
      {"b.XZ", zip::methodStored, false},
      {"c.zst", zip::methodStored, false},
      {"d.Bz2", zip::methodStored, false},
      {"gz", zip::methodDeflate, false},
      {"e.txt", zip::methodDeflate, false},
      {"caf\xC3\xA9.txt", zip::methodDeflate, true},
      {"\xE6\x97\xA5\xE8\xAA\x8C.gz", zip::methodStored, true},
  };
  for (const auto& c : cases) {
    auto h = firstHeader(writeArchive({{c.name, "some data", std::nullopt}}));
    EXPECT_EQ(h.method, c.method) << c.name;
    EXPECT_TRUE(h.flags & zip::flagDescriptor) << c.name;
    EXPECT_EQ((h.flags & zip::flagUTF8) != 0, c.utf8) << c.name;
  }
}

TEST(zipWriter, recordsTimesFrom1980To2099Only) {
  struct {
    const char* what;
    std::optional<timePoint> modified;
    bool kept;
  } cases[] = {
      {"2024", at(2024y / May / 1, 9h + 30min + 17s), true},
      {"early 1980", at(1980y / January / 2, 0h), true},
      {"late 2099", at(2099y / December / 30, 23h), true},
      {"1979", at(1979y / June / 1, 0h), false},
      {"2100", at(2100y / June / 1, 0h), false},
      {"before 1970", at(1960y / June / 1, 0h), false},
      {"none", std::nullopt, false},
  };
  for (const auto& c : cases) {
    auto h = firstHeader(writeArchive({{"a.txt", "x", c.modified}}));
    if (!c.kept) {
      EXPECT_EQ(h.dosDate, 0) << c.what;
      EXPECT_EQ(h.dosTime, 0) << c.what;
      EXPECT_TRUE(h.extra.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(h.extra.size(), 9u) << c.what;
    EXPECT_EQ(le16(h.extra, 0), zip::timestampField);
    EXPECT_EQ(le16(h.extra, 2), 5);
    EXPECT_EQ(static_cast<uint8_t>(h.extra[4]), 1);
    EXPECT_EQ(le32(h.extra, 5), static_cast<uint32_t>(system_clock::to_time_t(*c.modified))) << c.what;

    std::tm local = localFields(*c.modified).value();
    EXPECT_EQ(h.dosDate >> 9, local.tm_year + 1900 - 1980) << c.what;
    EXPECT_EQ(h.dosDate >> 5 & 15, local.tm_mon + 1) << c.what;
    EXPECT_EQ(h.dosDate & 31, local.tm_mday) << c.what;
    EXPECT_EQ(h.dosTime >> 11, local.tm_hour) << c.what;
    EXPECT_EQ(h.dosTime >> 5 & 63, local.tm_min) << c.what;
    EXPECT_EQ((h.dosTime & 31) * 2, local.tm_sec / 2 * 2) << c.what;
  }
}

// Where the end records say the directory is, and what they say of it.
struct endRecords {
  bool zip64;
  uint16_t count16;
  uint32_t offset32;
};

endRecords ends(const std::vector<std::byte>& archive) {
  size_t end = archive.size() - zip::endSize;
  EXPECT_EQ(le32(archive, end), zip::endSignature);
  bool zip64 = end >= zip::locatorSize && le32(archive, end - zip::locatorSize) == zip::locatorSignature;
  return {zip64, le16(archive, end + 10), le32(archive, end + 16)};
}

TEST(zipWriter, usesZip64OnlyWhereAValueDoesNotFit) {
  struct {
    const char* what;
    zipOptions options;
    bool end64;
    bool countMarked;
    bool offsetMarked;
  } cases[] = {
      {"small archive", {}, false, false, false},
      {"sizes over the limit", {.zip64Sizes = 1000}, true, false, true},
      {"many entries", {.zip64Count = 2}, true, true, false},
  };
  for (const auto& c : cases) {
    auto archive =
        writeArchive({{"a.gz", noise(3000, 4), std::nullopt}, {"b.gz", "", std::nullopt}}, c.options);
    auto e = ends(archive);
    EXPECT_EQ(e.zip64, c.end64) << c.what;
    EXPECT_EQ(e.count16 == zip::marker16, c.countMarked) << c.what;
    EXPECT_EQ(e.offset32 == zip::marker32, c.offsetMarked) << c.what;
  }
}

TEST(zipWriter, bigEntryGetsZip64DescriptorAndDirectoryFields) {
  const std::string data = noise(3000, 5);
  auto archive =
      writeArchive({{"a.gz", data, std::nullopt}, {"b.gz", "", std::nullopt}}, {.zip64Sizes = 1000});
  size_t nameEnd = 30 + 4;
  // The first entry's local header says zip64 before its data, so that a streaming reader
  // knows its descriptor is long; the empty second, known to be small, needs none.
  EXPECT_EQ(le16(archive, 4), zip::versionZip64);
  EXPECT_EQ(le32(archive, 18), zip::marker32);
  EXPECT_EQ(le32(archive, 22), zip::marker32);
  ASSERT_EQ(le16(archive, 28), 20);
  EXPECT_EQ(le16(archive, nameEnd), zip::zip64Field);
  EXPECT_EQ(le16(archive, nameEnd + 2), 16);
  // The first entry's descriptor: 8-byte sizes; the empty second keeps the short form.
  size_t descriptor = nameEnd + 20 + data.size();
  EXPECT_EQ(le32(archive, descriptor), zip::descriptorSignature);
  EXPECT_EQ(le32(archive, descriptor + 8), data.size());
  EXPECT_EQ(le32(archive, descriptor + 12), 0u);
  size_t second = descriptor + 24;
  EXPECT_EQ(le32(archive, second), zip::localSignature);

  size_t central = second + 30 + 4 + 16;
  ASSERT_EQ(le32(archive, central), zip::centralSignature);
  EXPECT_EQ(le16(archive, central + 6), zip::versionZip64);
  EXPECT_EQ(le32(archive, central + 20), zip::marker32);
  EXPECT_EQ(le32(archive, central + 24), zip::marker32);
  EXPECT_EQ(le32(archive, central + 42), 0u);  // offset 0 fits
  size_t extra = central + 46 + 4;
  EXPECT_EQ(le16(archive, extra), zip::zip64Field);
  EXPECT_EQ(le16(archive, extra + 2), 16);
  EXPECT_EQ(le32(archive, extra + 4), data.size());
  EXPECT_EQ(le32(archive, extra + 12), data.size());

  size_t central2 = extra + 4 + 16;
  ASSERT_EQ(le32(archive, central2), zip::centralSignature);
  EXPECT_EQ(le32(archive, central2 + 20), 0u);  // the empty entry's sizes fit
  EXPECT_EQ(le32(archive, central2 + 42), zip::marker32);
  EXPECT_EQ(le16(archive, central2 + 46 + 4), zip::zip64Field);
  EXPECT_EQ(le16(archive, central2 + 46 + 6), 8);
  EXPECT_EQ(le32(archive, central2 + 46 + 8), second);
}

// An entry whose size is not known when its header is written may pass 4 GiB: its local header
// says zip64 and its descriptor has 8-byte sizes, as streaming readers expect; one of a known
// small size keeps the short forms.
TEST(zipWriter, entriesOfUnknownSizeSayZip64InTheirLocalHeader) {
  const std::string data = logText(5000);
  struct {
    const char* what;
    std::optional<uint64_t> size;
    zipOptions options;
    bool local64;
  } cases[] = {
      {"unknown size", std::nullopt, {}, true},
      {"known small size", data.size(), {}, false},
      {"known size near the limit", data.size(), {.zip64Sizes = 5100}, true},
  };
  for (const auto& c : cases) {
    memorySink out;
    zipWriter w(out, c.options);
    auto entry = w.createEntry("a.log", std::nullopt, c.size);
    ASSERT_TRUE(entry.has_value());
    ASSERT_TRUE((*entry)->write(asBytes(data)));
    ASSERT_TRUE(w.finish());
    const auto& archive = out.data;
    size_t extraLength = le16(archive, 28);
    ASSERT_EQ(extraLength, c.local64 ? 20u : 0u) << c.what;
    EXPECT_EQ(le16(archive, 4), c.local64 ? zip::versionZip64 : zip::versionDeflate) << c.what;
    EXPECT_EQ(le32(archive, 22), c.local64 ? zip::marker32 : 0u) << c.what;
    if (c.local64) {
      EXPECT_EQ(le16(archive, 30 + 5), zip::zip64Field) << c.what;
      EXPECT_EQ(le16(archive, 30 + 7), 16) << c.what;
    }
    memoryAccess access(archive);
    auto reader = zipReader::open(access);
    ASSERT_TRUE(reader.has_value()) << c.what;
    const zipEntry& e = reader->entries()[0];
    size_t descriptor = 30 + 5 + extraLength + e.compressedSize;
    EXPECT_EQ(le32(archive, descriptor), zip::descriptorSignature) << c.what;
    size_t afterDescriptor = descriptor + (c.local64 ? 24 : 16);
    EXPECT_EQ(le32(archive, afterDescriptor), zip::centralSignature) << c.what;
    if (c.local64) {
      EXPECT_EQ(le32(archive, descriptor + 16), e.size) << c.what;
    }
    EXPECT_EQ(readEntry(*reader, 0).value(), data) << c.what;
#ifndef _WIN32
    scratchFolder folder;
    std::string zip = folder.file("a.zip");
    ASSERT_TRUE(writeSmallFile(zip, archive));
    EXPECT_EQ(run(sevenZip + " t " + zip), 0) << c.what;
#endif
  }
}

// Accepts limit bytes, then fails every write, or throws when told to.
class failingSink : public sink {
 public:
  explicit failingSink(size_t limit, bool throws = false) : limit_(limit), throws_(throws) {}
  status write(std::span<const std::byte> data) override {
    if (taken_ + data.size() > limit_) {
      if (throws_) throw std::runtime_error("disk gone");
      return fail("disk full");
    }
    taken_ += data.size();
    return {};
  }

 private:
  size_t limit_;
  bool throws_;
  size_t taken_ = 0;
};

TEST(zipWriter, aFailedWriteBreaksTheWriterForGood) {
  // The writer hands on 4096-byte pieces; failures inside entries, directory and final flush.
  for (size_t limit : {0, 4096, 8192, 200'000, 240'200}) {
    failingSink out(limit);
    zipWriter w(out);
    std::optional<error> first;
    auto note = [&](const status& s) {
      if (!s && !first) first = s.error();
      if (!s) {
        EXPECT_EQ(s.error(), *first) << limit;
      }
    };
    for (int i = 0; i < 3; ++i) {
      auto entry = w.createEntry("e" + std::to_string(i) + ".gz", std::nullopt);
      if (!entry) {
        note(std::unexpected(entry.error()));
        continue;
      }
      note((*entry)->write(asBytes(noise(80'000, i))));
    }
    note(w.finish());
    ASSERT_TRUE(first) << limit;
    EXPECT_EQ(first->msg, "disk full");
    note(w.finish());
  }
}

// Three deflated entries of 120 KB and the end of the archive, up to the first call that fails.
std::optional<error> firstFailure(zipWriter& w) {
  for (int i = 0; i < 3; ++i) {
    auto entry = w.createEntry(strf("e%d.log", i), std::nullopt);
    if (!entry) return entry.error();
    if (auto s = (*entry)->write(asBytes(logText(100'000) + noise(20'000, i))); !s) return s.error();
  }
  if (auto s = w.finish(); !s) return s.error();
  return std::nullopt;
}

// Deflated entries whose last pieces reach the sink only during later calls: the failure is
// still reported, by whichever call meets it first, and by every call after it.
TEST(zipWriter, aFailedWriteOfDeflatedPiecesBreaksTheWriter) {
  for (size_t limit : {0, 4096, 30'000, 60'000}) {
    failingSink out(limit);
    zipWriter w(out, {.pieceSize = 8192});
    std::optional<error> first = firstFailure(w);
    ASSERT_TRUE(first) << limit;
    EXPECT_EQ(first->msg, "disk full") << limit;
    EXPECT_EQ(w.finish().error(), *first) << limit;
    EXPECT_EQ(w.createEntry("late.txt", std::nullopt).error(), *first) << limit;
  }
}

// A sink that throws, on the caller's thread or on a deflating thread that hands pieces on,
// breaks the writer as a failed write does: the error comes back as a value, the process
// goes on.
TEST(zipWriter, aSinkThatThrowsBreaksTheWriter) {
  for (int threads : {2, 0}) {
    for (size_t limit : {0, 30'000}) {
      SCOPED_TRACE(strf("%d threads, %zu bytes taken", threads, limit));
      failingSink out(limit, true);
      zipWriter w(out, {.threads = threads, .pieceSize = 8192});
      std::optional<error> first = firstFailure(w);
      ASSERT_TRUE(first);
      EXPECT_EQ(first->msg, "writing the archive broke off: disk gone");
      EXPECT_EQ(w.finish().error(), *first);
    }
  }
}

// The pieces are cut at fixed places and joined in order, so how many threads deflated them
// leaves no trace in the archive.
TEST(zipWriter, theArchiveIsTheSameWhateverTheThreads) {
  auto entries = mixedEntries();
  entries.push_back({"big.log", logText(2'000'000) + noise(300'000, 7) + logText(500'000), std::nullopt});
  auto alone = writeArchive(entries, {.threads = 0, .pieceSize = 64 * 1024});
  for (int threads : {1, 2, 5}) {
    auto archive = writeArchive(entries, {.threads = threads, .pieceSize = 64 * 1024});
    EXPECT_TRUE(archive == alone) << threads << " threads";
  }
  memoryAccess file(alone);
  auto reader = zipReader::open(file);
  ASSERT_TRUE(reader);
  EXPECT_EQ(readEntry(*reader, entries.size() - 1).value(), entries.back().data);
}

TEST(zipWriter, refusesNamesItCannotStore) {
  memorySink out;
  zipWriter w(out);
  EXPECT_FALSE(w.createEntry("", std::nullopt));
  EXPECT_FALSE(w.createEntry(std::string(0x10000, 'a'), std::nullopt));
  EXPECT_TRUE(w.createEntry(std::string(0xFFFF, 'a'), std::nullopt));
  EXPECT_TRUE(w.finish());
  EXPECT_FALSE(w.createEntry("late.txt", std::nullopt));
}

// Remembers the size of every write that reaches it.
class countingSink : public sink {
 public:
  status write(std::span<const std::byte> data) override {
    sizes.push_back(data.size());
    return {};
  }
  std::vector<size_t> sizes;
};

TEST(bufferedSink, handsOnWholeBuffersAndLargeWritesAsTheyAre) {
  struct {
    std::vector<size_t> writes;
    std::vector<size_t> arrived;
  } cases[] = {
      {{10, 20}, {30}},   {{4000, 100}, {4096, 4}},   {{4096}, {4096}},
      {{10000}, {10000}}, {{1, 10000}, {4096, 5905}}, {{}, {}},
  };
  for (const auto& c : cases) {
    countingSink next;
    bufferedSink b(next);
    for (size_t n : c.writes) ASSERT_TRUE(b.write(std::vector<std::byte>(n)));
    ASSERT_TRUE(b.flush());
    EXPECT_EQ(next.sizes, c.arrived);
  }
}

}  // namespace
