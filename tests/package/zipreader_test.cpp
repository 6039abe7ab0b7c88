#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>

#include "kit/scratch.h"
#include "kit/ziptest.h"
#include "package/zipformat.h"
#include "sys/file.h"

using namespace std::chrono;

namespace {

uint32_t crcOf(std::string_view data) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

std::vector<testEntry> manyEntries() {
  const std::optional<timePoint> times[] = {at(2024y / May / 1, 9h + 30min + 1s), at(1979y / June / 1, 0h),
                                            at(2100y / June / 1, 0h), std::nullopt};
  const size_t sizes[] = {0, 1, 100, 5000, 40'000};
  std::vector<testEntry> entries;
  for (int i = 0; i < 120; ++i) {
    std::string name = "dir" + std::to_string(i % 7) + "/file" + std::to_string(i);
    if (i % 5 == 0) name += "-\xC3\xA9t\xC3\xA9";
    name += i % 3 == 0 ? ".gz" : ".txt";
    size_t size = sizes[i % 5];
    std::string data = i % 2 ? logText(size) : noise(size, i);
    entries.push_back({name, data, times[i % 4]});
  }
  return entries;
}

class roundTrip : public testing::TestWithParam<size_t> {};

TEST_P(roundTrip, listsAndReadsEveryEntry) {
  auto entries = manyEntries();
  auto archive = writeArchive(entries);
  memoryAccess file(archive);
  auto reader = zipReader::open(file);
  ASSERT_TRUE(reader) << reader.error().text();
  ASSERT_EQ(reader->entries().size(), entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const testEntry& want = entries[i];
    const zipEntry& got = reader->entries()[i];
    EXPECT_EQ(got.name, want.name);
    EXPECT_EQ(got.method, want.name.ends_with(".gz") ? zip::methodStored : zip::methodDeflate) << want.name;
    EXPECT_EQ(got.size, want.data.size()) << want.name;
    EXPECT_EQ(got.crc, crcOf(want.data)) << want.name;
    bool timed = want.modified && year_month_day(floor<days>(*want.modified)).year() == 2024y;
    EXPECT_EQ(got.modified, timed ? want.modified : std::nullopt) << want.name;
    auto data = readEntry(*reader, i, GetParam());
    ASSERT_TRUE(data) << want.name << ": " << data.error().text();
    EXPECT_TRUE(*data == want.data) << want.name;
  }
}

// Reads of one byte, of an odd size, of the usual size and larger than any entry.
INSTANTIATE_TEST_SUITE_P(zip, roundTrip, testing::Values(1, 7, 4096, 100'000));

// Offsets of the records of an archive with no comment, for damaging it on purpose.
struct layout {
  size_t end;
  std::vector<size_t> central;
  explicit layout(const std::vector<std::byte>& a) {
    end = a.size() - zip::endSize;
    size_t count = le16(a, end + 10), at = le32(a, end + 16);
    if (le32(a, end - zip::locatorSize) == zip::locatorSignature) {
      size_t end64 = le32(a, end - zip::locatorSize + 8);
      count = le32(a, end64 + 32);
      at = le32(a, end64 + 48);
    }
    for (size_t i = 0; i < count; ++i) {
      central.push_back(at);
      at += zip::centralSize + le16(a, at + 28) + le16(a, at + 30) + le16(a, at + 32);
    }
  }
  size_t local(const std::vector<std::byte>& a, size_t i) const { return le32(a, central[i] + 42); }
  size_t data(const std::vector<std::byte>& a, size_t i) const {
    size_t h = local(a, i);
    return h + zip::localSize + le16(a, h + 26) + le16(a, h + 28);
  }
};

void flip(std::vector<std::byte>& a, size_t at) { a.at(at) ^= std::byte{0x5A}; }

const std::vector<testEntry> victims = {
    {"a.txt", logText(50'000), std::nullopt},
    {"b.gz", noise(10'000, 9), std::nullopt},
    {"c.txt", "small", std::nullopt},
};

constexpr int atOpen = -1;

struct damage {
  const char* what;
  std::function<void(std::vector<std::byte>&, const layout&)> apply;
  int failing;  // atOpen, or the entry whose reading fails
  zipOptions options = {};
};

const damage damages[] = {
    {"empty file", [](auto& a, auto&) { a.clear(); }, atOpen},
    {"cut to 10 bytes", [](auto& a, auto&) { a.resize(10); }, atOpen},
    {"cut in half", [](auto& a, auto&) { a.resize(a.size() / 2); }, atOpen},
    {"last byte cut off", [](auto& a, auto&) { a.pop_back(); }, atOpen},
    {"cut inside the directory", [](auto& a, auto& l) { a.resize(l.central[1] + 10); }, atOpen},
    {"directory offset moved", [](auto& a, auto& l) { put32(a, l.end + 16, le32(a, l.end + 16) + 1); },
     atOpen},
    {"directory offset past the end", [](auto& a, auto& l) { put32(a, l.end + 16, 0x7FFFFFF0); }, atOpen},
    {"directory size past the end", [](auto& a, auto& l) { put32(a, l.end + 12, 0x7FFFFFF0); }, atOpen},
    {"count far too big", [](auto& a, auto& l) { put16(a, l.end + 8, 0xFFFE), put16(a, l.end + 10, 0xFFFE); },
     atOpen},
    {"count one too many", [](auto& a, auto& l) { put16(a, l.end + 8, 4), put16(a, l.end + 10, 4); }, atOpen},
    {"name length past the end", [](auto& a, auto& l) { put16(a, l.central[2] + 28, 0xFFFF); }, atOpen},
    {"extra length past the end", [](auto& a, auto& l) { put16(a, l.central[2] + 30, 0x0100); }, atOpen},
    {"two entries at one offset", [](auto& a, auto& l) { put32(a, l.central[1] + 42, 0); }, atOpen},
    {"header offset inside the directory",
     [](auto& a, auto& l) { put32(a, l.central[2] + 42, l.central[0]); }, atOpen},
    {"compressed size into the next entry", [](auto& a, auto& l) { put32(a, l.central[0] + 20, 60'000); },
     atOpen},
    {"size marked zip64 without its field",
     [](auto& a, auto& l) { put32(a, l.central[0] + 24, zip::marker32); }, atOpen},
    {"directory offset marked zip64 without locator",
     [](auto& a, auto& l) { put32(a, l.end + 16, zip::marker32); }, atOpen},
    {"zip64 locator pointing past the end",
     [](auto& a, auto& l) { put64(a, l.end - zip::locatorSize + 8, uint64_t{1} << 62); },
     atOpen,
     {.zip64Count = 1}},
    {"zip64 count huge",
     [](auto& a, auto& l) {
       size_t end64 = le32(a, l.end - zip::locatorSize + 8);
       put64(a, end64 + 24, uint64_t{1} << 60), put64(a, end64 + 32, uint64_t{1} << 60);
     },
     atOpen,
     {.zip64Count = 1}},
    {"zip64 directory size huge",
     [](auto& a, auto& l) { put64(a, le32(a, l.end - zip::locatorSize + 8) + 40, ~uint64_t{0}); },
     atOpen,
     {.zip64Count = 1}},
    {"zip64 entry size field cut short",
     [](auto& a, auto& l) { put16(a, l.central[0] + 46 + 5 + 2, 8); },
     atOpen,
     {.zip64Sizes = 1}},
    {"CRC-32 changed", [](auto& a, auto& l) { flip(a, l.central[0] + 16); }, 0},
    {"deflated byte changed", [](auto& a, auto& l) { flip(a, l.data(a, 0) + 200); }, 0},
    {"stored byte changed", [](auto& a, auto& l) { flip(a, l.data(a, 1) + 5000); }, 1},
    {"size smaller than the data", [](auto& a, auto& l) { put32(a, l.central[0] + 24, 10); }, 0},
    {"size bigger than the data", [](auto& a, auto& l) { put32(a, l.central[0] + 24, 50'001); }, 0},
    {"compressed size too small", [](auto& a, auto& l) { put32(a, l.central[0] + 20, 100); }, 0},
    {"stored sizes differ", [](auto& a, auto& l) { put32(a, l.central[1] + 20, 9'000); }, 1},
    {"local header signature broken", [](auto& a, auto& l) { flip(a, l.local(a, 2)); }, 2},
    {"local name length huge", [](auto& a, auto& l) { put16(a, l.local(a, 1) + 26, 0xFFFF); }, 1},
    {"unknown method", [](auto& a, auto& l) { put16(a, l.central[2] + 10, 99); }, 2},
    {"encrypted", [](auto& a, auto& l) { put16(a, l.central[2] + 8, zip::flagEncrypted); }, 2},
};

void PrintTo(const damage& d, std::ostream* os) { *os << d.what; }

class damaged : public testing::TestWithParam<damage> {};

TEST_P(damaged, givesAnErrorAndNoCrash) {
  auto archive = writeArchive(victims, GetParam().options);
  layout l(archive);
  GetParam().apply(archive, l);
  memoryAccess file(archive);
  auto reader = zipReader::open(file);
  if (GetParam().failing == atOpen) {
    EXPECT_FALSE(reader);
    return;
  }
  ASSERT_TRUE(reader) << reader.error().text();
  for (size_t i = 0; i < victims.size(); ++i) {
    auto data = readEntry(*reader, i);
    EXPECT_EQ(data.has_value(), static_cast<int>(i) != GetParam().failing) << victims[i].name;
  }
}

INSTANTIATE_TEST_SUITE_P(zip, damaged, testing::ValuesIn(damages), [](const auto& info) {
  std::string name;
  for (char c : std::string(info.param.what)) name += isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
});

TEST(zipReader, stopsAnEntryThatInflatesPastItsSize) {
  auto archive = writeArchive({{"bomb.txt", std::string(4 << 20, '\0'), std::nullopt}});
  layout l(archive);
  put32(archive, l.central[0] + 24, 10);
  memoryAccess file(archive);
  auto reader = zipReader::open(file);
  ASSERT_TRUE(reader) << reader.error().text();
  auto src = reader->openEntry(0);
  ASSERT_TRUE(src) << src.error().text();
  std::vector<std::byte> buf(4096);
  size_t delivered = 0;
  readResult r;
  do {
    r = (*src)->read(buf);
    delivered += r.n;
  } while (!r.err);
  EXPECT_FALSE(atEnd(r.err));
  EXPECT_LE(delivered, 2 * buf.size());
}

TEST(zipReader, fallsBackToTheDOSTime) {
  const timePoint modified = at(2024y / May / 1, 9h + 30min + 17s);
  auto archive = writeArchive({{"a.txt", "x", modified}});
  layout l(archive);
  put16(archive, l.central[0] + 46 + 5, 0x7777);  // the timestamp field becomes one we do not know
  memoryAccess file(archive);
  auto reader = zipReader::open(file);
  ASSERT_TRUE(reader) << reader.error().text();
  // DOS time counts in two-second steps.
  EXPECT_EQ(reader->entries()[0].modified, modified - 1s);
}

TEST(zipReader, readsAnArchiveInAFile) {
  scratchFolder folder;
  std::string path = folder.file("a.zip");
  auto archive = writeArchive(victims);
  ASSERT_TRUE(writeSmallFile(path, archive));
  auto f = osFile::openRead(path);
  ASSERT_TRUE(f) << f.error().text();
  fileAccess file(*f);
  auto reader = zipReader::open(file);
  ASSERT_TRUE(reader) << reader.error().text();
  ASSERT_EQ(reader->entries().size(), victims.size());
  for (size_t i = 0; i < victims.size(); ++i) {
    auto data = readEntry(*reader, i);
    ASSERT_TRUE(data) << data.error().text();
    EXPECT_TRUE(*data == victims[i].data) << victims[i].name;
  }
}

TEST(randomAccess, readsShortOnlyAtTheEnd) {
  scratchFolder folder;
  std::string path = folder.file("data");
  const std::string content = noise(10'000, 7);
  ASSERT_TRUE(writeSmallFile(path, asBytes(content)));
  auto f = osFile::openRead(path);
  ASSERT_TRUE(f) << f.error().text();
  fileAccess inFile(*f);
  memoryAccess inMemory(asBytes(content));
  for (randomAccess* access : {static_cast<randomAccess*>(&inFile), static_cast<randomAccess*>(&inMemory)}) {
    EXPECT_EQ(access->size(), 10'000);
    std::vector<std::byte> buf(100);
    EXPECT_EQ(access->readAt(5000, buf), 100u);
    EXPECT_TRUE(std::equal(buf.begin(), buf.end(), asBytes(content).begin() + 5000));
    EXPECT_EQ(access->readAt(9'990, buf), 10u);
    EXPECT_EQ(access->readAt(10'000, buf), 0u);
    EXPECT_EQ(access->readAt(20'000, buf), 0u);
    EXPECT_FALSE(access->readAt(-1, buf));
  }
}

TEST(zipReader, refusesADirectoryOverItsLimit) {
  auto archive = writeArchive(victims);
  memoryAccess file(archive);
  EXPECT_FALSE(zipReader::open(file, {.directoryBytes = 100}));
  EXPECT_TRUE(zipReader::open(file, {.directoryBytes = 1000}));
}

TEST(zipReader, readsAnEmptyArchive) {
  auto archive = writeArchive({});
  memoryAccess file(archive);
  auto reader = zipReader::open(file);
  ASSERT_TRUE(reader) << reader.error().text();
  EXPECT_TRUE(reader->entries().empty());
  EXPECT_FALSE(reader->openEntry(0));
}

}  // namespace
