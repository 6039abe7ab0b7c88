#include "package/sealed.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "kit/scratch.h"

namespace {

constexpr std::string_view password = "ABCD-EFGH-JKLM-NPQR-STUV-WXYZ";

std::vector<std::byte> salt0to15() {
  std::vector<std::byte> salt(16);
  for (size_t i = 0; i < salt.size(); ++i) salt[i] = static_cast<std::byte>(i);
  return salt;
}

// 2024-05-17 13:45:37 local time: DOS time 28082 (seconds halved), date 22705.
std::tm startTime() {
  std::tm t{};
  t.tm_year = 2024 - 1900;
  t.tm_mon = 4;
  t.tm_mday = 17;
  t.tm_hour = 13;
  t.tm_min = 45;
  t.tm_sec = 37;
  return t;
}
constexpr uint64_t startDosTime = 28082;
constexpr uint64_t startDosDate = 22705;

std::vector<std::byte> noiseBytes(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::byte> out(n);
  for (auto& b : out) b = static_cast<std::byte>(random());
  return out;
}

uint64_t littleEndian(const std::vector<std::byte>& file, int64_t offset, int width) {
  uint64_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = v << 8 | std::to_integer<uint64_t>(file.at(offset + i));
  return v;
}

std::vector<std::byte> slice(const std::vector<std::byte>& file, int64_t offset, int64_t length) {
  if (offset < 0 || length < 0 || offset + length > int64_t(file.size())) {
    ADD_FAILURE() << "no bytes " << offset << " to " << offset + length << " in a file of " << file.size();
    return {};
  }
  return {file.begin() + offset, file.begin() + offset + length};
}

class sealedTest : public testing::Test {
 protected:
  // Writes plain as the entry, in the given pieces and then the rest, and returns the file.
  std::vector<std::byte> package(const std::string& name, std::span<const std::byte> plain,
                                 std::string_view comment, const std::vector<size_t>& pieces = {}) {
    auto f = osFile::createNew(folder.file(name));
    EXPECT_TRUE(f.has_value());
    if (!f) return {};
    auto s = newSealed(*f, password, salt0to15(), startTime());
    EXPECT_TRUE(s.has_value()) << s.error().text();
    if (!s) return {};
    for (size_t n : pieces) {
      EXPECT_TRUE(s->Write(plain.first(n)).has_value());
      plain = plain.subspan(n);
    }
    EXPECT_TRUE(s->Write(plain).has_value());
    auto closed = s->Close(comment);
    EXPECT_TRUE(closed.has_value()) << closed.error().text();
    f->close();
    return readWhole(folder.file(name));
  }

  scratchFolder folder;
};

struct field {
  int64_t offset;
  int width;
  uint64_t value;
  const char* what;
};

// Every numeric field of the file for n bytes of data and a comment of c bytes.
std::vector<field> numericFields(int64_t n, uint64_t c) {
  uint64_t un = n, cn = n + 28;
  int64_t cd = n + 103, z64 = n + 163, end64 = n + 202, loc = n + 258, end = n + 278;
  return {
      {0, 4, 0x04034b50, "local signature"},
      {4, 2, 51, "local version needed"},
      {6, 2, 1, "local flags"},
      {8, 2, 99, "local method"},
      {10, 2, startDosTime, "local time"},
      {12, 2, startDosDate, "local date"},
      {14, 4, 0, "local CRC-32"},
      {18, 4, 0xFFFFFFFF, "local compressed size"},
      {22, 4, 0xFFFFFFFF, "local uncompressed size"},
      {26, 2, 14, "local name length"},
      {28, 2, 31, "local extra length"},
      {44, 2, 1, "local zip64 ID"},
      {46, 2, 16, "local zip64 data size"},
      {48, 8, un, "local zip64 uncompressed size"},
      {56, 8, cn, "local zip64 compressed size"},
      {cd, 4, 0x02014b50, "central signature"},
      {cd + 4, 2, 51, "central version made by"},
      {cd + 6, 2, 51, "central version needed"},
      {cd + 8, 2, 1, "central flags"},
      {cd + 10, 2, 99, "central method"},
      {cd + 12, 2, startDosTime, "central time"},
      {cd + 14, 2, startDosDate, "central date"},
      {cd + 16, 4, 0, "central CRC-32"},
      {cd + 20, 4, 0xFFFFFFFF, "central compressed size"},
      {cd + 24, 4, 0xFFFFFFFF, "central uncompressed size"},
      {cd + 28, 2, 14, "central name length"},
      {cd + 30, 2, 39, "central extra length"},
      {cd + 32, 2, 0, "central comment length"},
      {cd + 34, 2, 0, "central disk"},
      {cd + 36, 2, 0, "central internal attributes"},
      {cd + 38, 4, 0, "central external attributes"},
      {cd + 42, 4, 0xFFFFFFFF, "central local header offset"},
      {z64, 2, 1, "central zip64 ID"},
      {z64 + 2, 2, 24, "central zip64 data size"},
      {z64 + 4, 8, un, "central zip64 uncompressed size"},
      {z64 + 12, 8, cn, "central zip64 compressed size"},
      {z64 + 20, 8, 0, "central zip64 local header offset"},
      {end64, 4, 0x06064b50, "zip64 end signature"},
      {end64 + 4, 8, 44, "zip64 end record size"},
      {end64 + 12, 2, 51, "zip64 end version made by"},
      {end64 + 14, 2, 51, "zip64 end version needed"},
      {end64 + 16, 4, 0, "zip64 end disk"},
      {end64 + 20, 4, 0, "zip64 end central directory disk"},
      {end64 + 24, 8, 1, "zip64 end entries on disk"},
      {end64 + 32, 8, 1, "zip64 end entries"},
      {end64 + 40, 8, 99, "zip64 end central directory size"},
      {end64 + 48, 8, uint64_t(cd), "zip64 end central directory offset"},
      {loc, 4, 0x07064b50, "locator signature"},
      {loc + 4, 4, 0, "locator disk"},
      {loc + 8, 8, uint64_t(end64), "locator zip64 end offset"},
      {loc + 16, 4, 1, "locator disks"},
      {end, 4, 0x06054b50, "end signature"},
      {end + 4, 2, 0, "end disk"},
      {end + 6, 2, 0, "end central directory disk"},
      {end + 8, 2, 1, "end entries on disk"},
      {end + 10, 2, 1, "end entries"},
      {end + 12, 4, 99, "end central directory size"},
      {end + 16, 4, 0xFFFFFFFF, "end central directory offset"},
      {end + 20, 2, c, "end comment length"},
  };
}

struct layoutCase {
  const char* what;
  size_t n;
  std::string comment;
  bool commentKept;
};

const std::vector<layoutCase> layoutCases = {
    {"empty entry, no comment", 0, "", true},
    {"empty entry with a comment", 0, "made by quillmor-collect\n", true},
    {"data and the longest comment", 100000, std::string(60000, 'c'), true},
    {"a comment too long is dropped", 1000, std::string(60001, 'c'), false},
};

TEST_F(sealedTest, writesEveryFieldWhereReadersLookForIt) {
  const auto aesExtra = fromHex("0199070002004145030000");
  for (const auto& c : layoutCases) {
    SCOPED_TRACE(c.what);
    auto plain = noiseBytes(c.n, 1);
    auto file = package(c.what, plain, c.comment);
    int64_t n = static_cast<int64_t>(c.n);
    uint64_t kept = c.commentKept ? c.comment.size() : 0;
    ASSERT_EQ(file.size(), 300 + c.n + kept);

    for (const auto& f : numericFields(n, kept))
      EXPECT_EQ(littleEndian(file, f.offset, f.width), f.value) << f.what;
    auto name = textBytes("collection.zip");
    EXPECT_EQ(slice(file, 30, 14), std::vector(name.begin(), name.end()));
    EXPECT_EQ(slice(file, n + 149, 14), std::vector(name.begin(), name.end()));
    EXPECT_EQ(slice(file, 64, 11), aesExtra);
    EXPECT_EQ(slice(file, n + 191, 11), aesExtra);
    EXPECT_EQ(slice(file, 75, 16), salt0to15());
    EXPECT_EQ(slice(file, 91, 2), fromHex("0a78"));  // from an independent key derivation
    auto comment = textBytes(c.commentKept ? std::string_view(c.comment) : std::string_view());
    EXPECT_EQ(slice(file, n + 300, int64_t(kept)), std::vector(comment.begin(), comment.end()));

    auto k = keys(password, salt0to15());
    ASSERT_TRUE(k.has_value());
    auto data = slice(file, 93, n);
    k->mac.write(data);
    auto mac = k->mac.sum();
    ASSERT_TRUE(mac.has_value());
    EXPECT_EQ(slice(file, n + 93, 10), slice(*mac, 0, 10)) << "authentication code";
    ASSERT_TRUE(k->ctr.xorKeyStream(data).has_value());
    EXPECT_TRUE(data == plain) << "the data does not decrypt to what was written";
  }
}

TEST_F(sealedTest, piecesOfAnySizeGiveTheSameFile) {
  auto plain = noiseBytes(3 * 65536 + 5000, 2);
  auto whole = package("whole.zip", plain, "note");
  auto pieces = package("pieces.zip", plain, "note", {1, 17, 65537, 4095, 65536, 3});
  EXPECT_TRUE(whole == pieces);
}

TEST_F(sealedTest, anUnfinishedFileHoldsTheStartWithSizesZero) {
  auto f = osFile::createNew(folder.file("partial.zip"));
  ASSERT_TRUE(f.has_value());
  auto s = newSealed(*f, password, salt0to15(), startTime());
  ASSERT_TRUE(s.has_value());
  f->close();  // Windows lets nobody else read the package while it is open
  auto file = readWhole(folder.file("partial.zip"));
  ASSERT_EQ(file.size(), 93u);
  EXPECT_EQ(littleEndian(file, 0, 4), 0x04034b50u);
  EXPECT_EQ(littleEndian(file, 48, 8), 0u);
  EXPECT_EQ(littleEndian(file, 56, 8), 0u);
}

TEST_F(sealedTest, aFinishedStreamTakesNoMoreData) {
  auto f = osFile::createNew(folder.file("done.zip"));
  ASSERT_TRUE(f.has_value());
  auto s = newSealed(*f, password);
  ASSERT_TRUE(s.has_value());
  ASSERT_TRUE(s->Close("").has_value());
  auto more = textBytes("late");
  EXPECT_FALSE(s->Write(more).has_value());
  EXPECT_FALSE(s->Close("").has_value());
  f->close();
  EXPECT_EQ(readWhole(folder.file("done.zip")).size(), 300u);
}

TEST_F(sealedTest, twoPackagesOfTheSamePasswordHaveDifferentSalts) {
  std::vector<std::byte> salts[2];
  for (int i = 0; i < 2; ++i) {
    std::string name = folder.file(strf("package%d.zip", i));
    auto f = osFile::createNew(name);
    ASSERT_TRUE(f.has_value());
    auto s = newSealed(*f, password);
    ASSERT_TRUE(s.has_value());
    ASSERT_TRUE(s->Close("").has_value());
    f->close();
    salts[i] = slice(readWhole(name), 75, 16);
  }
  EXPECT_NE(salts[0], salts[1]);
}

struct dosCase {
  int year, month, day, hour, minute, second;
  uint16_t time, date;
};

TEST(dos, packsLocalTimeAndPinsWhatTheFormatCannotHold) {
  const std::vector<dosCase> cases = {
      {2024, 5, 17, 13, 45, 37, 28082, 22705},
      {1980, 1, 1, 0, 0, 0, 0, 33},
      {1970, 1, 1, 8, 30, 0, 0, 33},  // a clock reset to the epoch
      {2107, 12, 31, 23, 59, 59, 49021, 65439},
      {2150, 6, 1, 12, 0, 0, 49021, 65439},
  };
  for (const auto& c : cases) {
    std::tm t{};
    t.tm_year = c.year - 1900;
    t.tm_mon = c.month - 1;
    t.tm_mday = c.day;
    t.tm_hour = c.hour;
    t.tm_min = c.minute;
    t.tm_sec = c.second;
    auto got = dos(t);
    EXPECT_EQ(got.time, c.time) << c.year;
    EXPECT_EQ(got.date, c.date) << c.year;
  }
}

#ifndef _WIN32
// 7-Zip is the independent reader: it must open the package with the password and give
// back the entry byte for byte, and must refuse it after one changed byte of data.
TEST_F(sealedTest, sevenZipOpensThePackage) {
  const std::string sevenZip = "/usr/bin/7zz";
  ASSERT_TRUE(exists(sevenZip)) << "7zz is missing: scripts/setup installs it";
  auto plain = noiseBytes(300001, 3);
  auto file = package("package.zip", plain, "made by quillmor-collect");

  auto run = [&](const std::string& args) {
    return std::system((sevenZip + " " + args + " >/dev/null 2>&1").c_str());
  };
  std::string out = folder.file("out");
  ASSERT_EQ(run("x -y -p" + std::string(password) + " -o" + out + " " + folder.file("package.zip")), 0);
  EXPECT_TRUE(readWhole(joinPath(out, "collection.zip")) == plain);

  file[93 + plain.size() / 2] ^= std::byte{0x01};
  ASSERT_TRUE(writeSmallFile(folder.file("changed.zip"), file).has_value());
  EXPECT_NE(run("t -p" + std::string(password) + " " + folder.file("changed.zip")), 0);

  auto k = keys(password, salt0to15());
  ASSERT_TRUE(k.has_value());
  k->mac.write(slice(file, 93, int64_t(plain.size())));
  auto mac = k->mac.sum();
  ASSERT_TRUE(mac.has_value());
  EXPECT_NE(slice(file, 93 + int64_t(plain.size()), 10), slice(*mac, 0, 10));
}
#endif

}  // namespace
