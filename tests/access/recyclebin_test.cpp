#include "access/recyclebin.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/filetime.h"
#include "kit/bytes.h"
#include "kit/samples.h"
#include "kit/scratch.h"

namespace {

const std::string samples = sharedFolder("artefact-samples");

void putLE(std::vector<std::byte>& out, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) out.push_back(std::byte((v >> (8 * i)) & 0xFF));
}

// The fixed fields of either layout.
std::vector<std::byte> header(uint64_t version, uint64_t size, uint64_t ticks) {
  std::vector<std::byte> out;
  putLE(out, version, 8);
  putLE(out, size, 8);
  putLE(out, ticks, 8);
  return out;
}

// Windows 10's layout: the length in UTF-16 units (closing zero counted), then the path.
std::vector<std::byte> newer(std::u16string_view path, uint32_t units, uint64_t size = 4096) {
  std::vector<std::byte> out = header(2, size, 0x01DA6C3B12345678);
  putLE(out, units, 4);
  std::vector<std::byte> text = le16(path);
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

// Vista's layout: the path in a field of 520 bytes, zero-filled.
std::vector<std::byte> older(std::u16string_view path, uint64_t size = 4096) {
  std::vector<std::byte> out = header(1, size, 0x01D0A1B2C3D4E5F6);
  std::vector<std::byte> text = le16(path);
  text.resize(520);
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

}  // namespace

// The figures are those of the bytes as xxd shows them: version 2 at 0, size 0 at 8 (the file
// was empty), the deletion time at 16 (50 9c 7c 98 95 1b d8 01 in the one, 10 99 1d 31 95 1b
// d8 01 in the other), the length 0x2f at 24 (46 characters and the closing zero), the path at 28.
TEST(RecycleBin, ReadsTheRealRecordsOfWindows10And11) {
  REQUIRE_SAMPLES(samples + "/win10/RecycleBin");
  struct {
    const char* file;
    uint64_t ticks;
    const char* deleted;
  } cases[] = {
      {"/win10/RecycleBin/$IRL4KYI.txt", 0x01D81B95987C9C50, "2022-02-06T20:10:32.9810000Z"},
      {"/win11/RecycleBin/$I7BJJ65.txt", 0x01D81B95311D9910, "2022-02-06T20:07:39.5530000Z"},
  };
  for (const auto& c : cases) {
    auto r = readRecycleRecord(readWhole(samples + c.file));
    ASSERT_TRUE(r) << c.file << ": " << r.error().text();
    EXPECT_EQ(r->version, 2u) << c.file;
    EXPECT_EQ(r->size, 0u) << c.file;
    EXPECT_EQ(r->deleted, c.ticks) << c.file;
    EXPECT_EQ(filetimeText(r->deleted), c.deleted) << c.file;
    EXPECT_EQ(r->path, "C:\\Users\\AndrewRathbun\\Desktop\\deletedfile.txt") << c.file;
    EXPECT_TRUE(r->notes.empty()) << c.file << ": " << r->notes.front();
  }
}

TEST(RecycleBin, ReadsTheOlderLayoutWithItsFixedPathField) {
  auto r = readRecycleRecord(older(u"D:\\Projekte\\Angebot für Müller.docx", 123456789012));
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->version, 1u);
  EXPECT_EQ(r->size, 123456789012u);
  EXPECT_EQ(r->deleted, 0x01D0A1B2C3D4E5F6u);
  EXPECT_EQ(r->path, "D:\\Projekte\\Angebot für Müller.docx");
  EXPECT_TRUE(r->notes.empty());
}

// Whatever the machine holds, the reader gives an error with its reason, or the record with
// what it could read and a note of what was missing.
TEST(RecycleBin, DamagedRecordsGiveTheirReasonOrWhatIsThere) {
  const std::u16string path = u"C:\\Users\\bob\\Desktop\\plan.txt";  // 29 characters
  std::vector<std::byte> garbageAfter = newer(path + u'\0', 30);
  for (char16_t c : std::u16string_view(u"XYZ")) putLE(garbageAfter, c, 2);
  std::vector<std::byte> unclosed = newer(path + u"XYZ", 30);  // one unit more than it says

  struct {
    const char* what;
    std::vector<std::byte> bytes;
    const char* error;  // a text the error must hold; nullptr when the record is read
    const char* path;   // what is kept of the path
    const char* note;   // a text the one note must hold; nullptr for none
  } cases[] = {
      {"empty", {}, "too short", nullptr, nullptr},
      {"23 bytes", cut(newer(path, 30), 23), "too short", nullptr, nullptr},
      {"version 0", cut(header(0, 1, 2), 24), "version 0, which no Windows writes", nullptr, nullptr},
      {"version 3", newer(path, 30) /* made 3 below */, "version 3", nullptr, nullptr},
      {"larger than a record", std::vector<std::byte>(recycleRecordMax + 1), "more than one holds", nullptr,
       nullptr},
      {"length zero", newer(path + u'\0', 0), "path length says 0", nullptr, nullptr},
      {"length of 4 billion", newer(path + u'\0', 0xFFFFFFFF), "path length says 4294967295", nullptr,
       nullptr},
      {"fixed fields only", header(2, 1, 2), nullptr, "", "ends before its path's length"},
      {"newer, path cut in half", cut(newer(path + u'\0', 30), 28 + 30), nullptr, "C:\\Users\\bob\\De",
       "30 of its 60 bytes"},
      {"newer, path cut within a unit", cut(newer(path + u'\0', 30), 28 + 31), nullptr, "C:\\Users\\bob\\De",
       "31 of its 60 bytes"},
      {"newer, length past the end", newer(path + u'\0', 500), nullptr, "C:\\Users\\bob\\Desktop\\plan.txt",
       nullptr},
      {"newer, length past the end, unclosed", newer(path, 500), nullptr, "C:\\Users\\bob\\Desktop\\plan.txt",
       "58 of its 1000 bytes"},
      {"newer, bytes after the path", garbageAfter, nullptr, "C:\\Users\\bob\\Desktop\\plan.txt", nullptr},
      {"newer, no closing zero where it says", unclosed, nullptr, "C:\\Users\\bob\\Desktop\\plan.txtX",
       nullptr},
      {"older, path cut", cut(older(path), 24 + 20), nullptr, "C:\\Users\\b", "20 of its 520 bytes"},
      {"older, path cut after its end", cut(older(path), 24 + 100), nullptr,
       "C:\\Users\\bob\\Desktop\\plan.txt", nullptr},
      {"older, fixed fields only", cut(older(path), 24), nullptr, "", "0 of its 520 bytes"},
  };
  cases[3].bytes[0] = std::byte{3};
  for (const auto& c : cases) {
    auto r = readRecycleRecord(c.bytes);
    if (c.error) {
      ASSERT_FALSE(r) << c.what;
      EXPECT_NE(r.error().msg.find(c.error), std::string::npos) << c.what << ": " << r.error().msg;
      continue;
    }
    ASSERT_TRUE(r) << c.what << ": " << r.error().text();
    EXPECT_EQ(r->path, c.path) << c.what;
    if (!c.note) {
      EXPECT_TRUE(r->notes.empty()) << c.what << ": " << r->notes.front();
      continue;
    }
    ASSERT_EQ(r->notes.size(), 1u) << c.what;
    EXPECT_NE(r->notes[0].find(c.note), std::string::npos) << c.what << ": " << r->notes[0];
  }
}
