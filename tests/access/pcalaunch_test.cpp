#include "access/pcalaunch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/filetime.h"
#include "base/text.h"
#include "kit/bytes.h"

namespace {

std::vector<std::byte> utf8(std::string_view text) {
  std::vector<std::byte> out;
  for (char c : text) out.push_back(std::byte(static_cast<unsigned char>(c)));
  return out;
}

// UTF-16LE with the byte order mark, as Windows writes the files.
std::vector<std::byte> utf16(std::u16string_view text) {
  return le16(std::u16string(u"\uFEFF") + std::u16string(text));
}

struct seen {
  std::string path, time;
};

std::vector<seen> launches(const pcaFile& f) {
  std::vector<seen> out;
  for (const pcaEntry& e : f.entries) out.push_back({e.path, filetimeText(e.time)});
  return out;
}

bool operator==(const seen& a, const seen& b) { return a.path == b.path && a.time == b.time; }
void PrintTo(const seen& s, std::ostream* os) { *os << s.path << " at " << s.time; }

}  // namespace

// The same list in each form Windows writes it: UTF-16 with its mark, UTF-8 with and
// without one, code page 1252, line ends CR LF or LF alone. A path with a character outside ASCII stays
// whole.
TEST(PcaLaunchList, ReadsEachEncodingAlike) {
  const std::vector<seen> want = {
      {"C:\\Users\\bob\\Downloads\\Rechnung für März.pdf.exe", "2023-05-25T01:20:30.1230000Z"},
      {"%ProgramFiles%\\Tool\\tool.exe", "2024-12-31T23:59:59.0000000Z"},
      {"D:\\AUTORUN\\payload.exe", "2024-02-29T00:00:00.5000000Z"},
  };
  struct {
    const char* what;
    std::vector<std::byte> bytes;
  } cases[] = {
      {"UTF-16 with its mark",
       utf16(u"C:\\Users\\bob\\Downloads\\Rechnung für März.pdf.exe|2023-05-25 01:20:30.123\r\n"
             u"%ProgramFiles%\\Tool\\tool.exe|2024-12-31 23:59:59.000\r\n"
             u"D:\\AUTORUN\\payload.exe|2024-02-29 00:00:00.500\r\n")},
      {"UTF-16 without a mark",
       le16(u"C:\\Users\\bob\\Downloads\\Rechnung für März.pdf.exe|2023-05-25 01:20:30.123\r\n"
            u"%ProgramFiles%\\Tool\\tool.exe|2024-12-31 23:59:59.000\r\n"
            u"D:\\AUTORUN\\payload.exe|2024-02-29 00:00:00.500")},
      {"UTF-8 with its mark",
       utf8("\xEF\xBB\xBF"
            "C:\\Users\\bob\\Downloads\\Rechnung f\xC3\xBCr M\xC3\xA4rz.pdf.exe|2023-05-25 01:20:30.123\r\n"
            "%ProgramFiles%\\Tool\\tool.exe|2024-12-31 23:59:59.000\r\n"
            "D:\\AUTORUN\\payload.exe|2024-02-29 00:00:00.500\r\n")},
      {"code page 1252, as western Windows writes it",
       utf8("C:\\Users\\bob\\Downloads\\Rechnung f\xFCr M\xE4rz.pdf.exe|2023-05-25 01:20:30.123\r\n"
            "%ProgramFiles%\\Tool\\tool.exe|2024-12-31 23:59:59.000\r\n"
            "D:\\AUTORUN\\payload.exe|2024-02-29 00:00:00.500\r\n")},
      {"UTF-8, line feeds alone, blank lines",
       utf8("\nC:\\Users\\bob\\Downloads\\Rechnung f\xC3\xBCr M\xC3\xA4rz.pdf.exe|2023-05-25 01:20:30.123\n\n"
            "%ProgramFiles%\\Tool\\tool.exe|2024-12-31 23:59:59.000\n"
            "D:\\AUTORUN\\payload.exe|2024-02-29 00:00:00.500")},
  };
  for (const auto& c : cases) {
    pcaFile f = readPcaLaunchList(c.bytes);
    EXPECT_EQ(launches(f), want) << c.what;
    EXPECT_TRUE(f.notes.empty()) << c.what << ": " << f.notes.front();
  }
}

TEST(PcaGeneralDb, ReadsTheNineFieldsOfEachLine) {
  pcaFile f = readPcaGeneralDb(
      utf16(u"0|2023-06-12 08:15:02.481|2|%programfiles%\\vendor\\app.exe|App Helper|Vendor Inc.|1.2.3.4|"
            u"0006c0a7a6c1e8b9cd21ab1ccb1d1f9b2b0f00000904|Abnormal process exit with code 0xc0000005\r\n"
            u"1|2023-06-12 08:16:00.000|3|C:\\Temp\\x.exe|||||\r\n"));
  ASSERT_EQ(f.entries.size(), 2u);
  EXPECT_TRUE(f.notes.empty()) << f.notes.front();
  const pcaEntry& e = f.entries[0];
  EXPECT_EQ(e.runStatus, "0");
  EXPECT_EQ(filetimeText(e.time), "2023-06-12T08:15:02.4810000Z");
  EXPECT_EQ(e.kind, "2");
  EXPECT_EQ(e.path, "%programfiles%\\vendor\\app.exe");
  EXPECT_EQ(e.description, "App Helper");
  EXPECT_EQ(e.vendor, "Vendor Inc.");
  EXPECT_EQ(e.version, "1.2.3.4");
  EXPECT_EQ(e.programId, "0006c0a7a6c1e8b9cd21ab1ccb1d1f9b2b0f00000904");
  EXPECT_EQ(e.exitCode, "Abnormal process exit with code 0xc0000005");
  EXPECT_EQ(f.entries[1].path, "C:\\Temp\\x.exe");
  EXPECT_EQ(f.entries[1].exitCode, "");
}

// A line that does not read is counted, the first of them named once, and every other line read.
TEST(PcaFiles, DamagedLinesArePassedOverWithOneNote) {
  const std::string good = "0|2023-06-12 08:15:02.481|2|C:\\a.exe|d|v|1.0|id|0x0";
  struct {
    const char* what;
    bool general;
    std::string text;
    size_t entries;
    const char* note;  // nullptr when every line reads
  } cases[] = {
      {"no bar", false, "C:\\a.exe 2023-05-25 01:20:30.123\nC:\\b.exe|2023-05-25 01:20:30.123", 1,
       "1 lines were not of the form path|time and were passed over, the first is line 1"},
      {"no path", false, "|2023-05-25 01:20:30.123\nC:\\b.exe|2023-05-25 01:20:30.123", 1,
       "the first is line 1"},
      {"a bar in the path: the last one counts", false, "C:\\a|b.exe|2023-05-25 01:20:30.123", 1, nullptr},
      {"time with a T", false, "C:\\b.exe|2023-05-25 01:20:30.123\nC:\\a.exe|2023-05-25T01:20:30.123", 1,
       "the first is line 2"},
      {"time with a zone", false, "C:\\a.exe|2023-05-25 01:20:30Z", 0, "1 lines"},
      {"a day that does not exist", false, "C:\\a.exe|2023-02-30 01:20:30.123", 0, "1 lines"},
      {"no seconds", false, "C:\\a.exe|2023-05-25 01:20", 0, "1 lines"},
      {"time alone", false, "C:\\a.exe|", 0, "1 lines"},
      {"before 1601", false, "C:\\a.exe|1600-12-31 23:59:59.999", 0, "1 lines"},
      {"three bad among good", false,
       "x\nC:\\a.exe|2023-05-25 01:20:30.123\n\x01\x02|\xFF\nC:\\b.exe|2023-05-25 01:20:31\n|", 2,
       "3 lines were not of the form path|time and were passed over, the first is line 1"},
      {"general, eight fields", true, good + "\n0|2023-06-12 08:15:02.481|2|C:\\a.exe|d|v|1.0|id", 1,
       "1 lines were not of the form nine fields between '|' and were passed over, the first is line 2"},
      {"general, ten fields", true, good + "|extra\n" + good, 1, "the first is line 1"},
      {"general, no path", true, "0|2023-06-12 08:15:02.481|2||d|v|1.0|id|0x0\n" + good, 1,
       "the first is line 1"},
      {"general, bad time", true, "0|yesterday|2|C:\\a.exe|d|v|1.0|id|0x0\n" + good, 1,
       "the first is line 1"},
      {"general, a launch list line", true, "C:\\a.exe|2023-05-25 01:20:30.123", 0, "1 lines"},
  };
  for (const auto& c : cases) {
    pcaFile f = c.general ? readPcaGeneralDb(utf8(c.text)) : readPcaLaunchList(utf8(c.text));
    EXPECT_EQ(f.entries.size(), c.entries) << c.what;
    if (!c.note) {
      EXPECT_TRUE(f.notes.empty()) << c.what << ": " << f.notes.front();
      continue;
    }
    ASSERT_EQ(f.notes.size(), 1u) << c.what;
    EXPECT_NE(f.notes[0].find(c.note), std::string::npos) << c.what << ": " << f.notes[0];
  }
}

// A file past 16 MiB is read to that size: its lines up to there count, the one the cut
// splits does not, and a note says how much was left.
TEST(PcaFiles, AFileLargerThanTheCapIsReadToTheCap) {
  std::string line = "C:\\Users\\bob\\AppData\\Local\\Temp\\";
  line += std::string(200 - line.size() - 29, 'x') + ".exe|2023-05-25 01:20:30.123\n";
  ASSERT_EQ(line.size(), 200u);
  ASSERT_NE(pcaBytesMax % line.size(), 0u);  // the cut splits a line
  std::string text;
  while (text.size() < pcaBytesMax + line.size() * 10) text += line;
  pcaFile f = readPcaLaunchList(utf8(text));
  EXPECT_EQ(f.entries.size(), pcaBytesMax / line.size());
  ASSERT_EQ(f.notes.size(), 1u);
  EXPECT_EQ(f.notes[0],
            strf("the file holds %zu bytes, only the first %zu were read", text.size(), pcaBytesMax));
}

TEST(PcaFiles, EntriesPastTheCapAreLeftWithANote) {
  std::string text;
  for (size_t i = 0; i < pcaEntriesMax + 5; ++i) text += "a|2023-05-25 01:20:30\n";
  pcaFile f = readPcaLaunchList(utf8(text));
  EXPECT_EQ(f.entries.size(), pcaEntriesMax);
  ASSERT_EQ(f.notes.size(), 1u);
  EXPECT_EQ(f.notes[0], strf("more than %zu entries, the rest from line %zu on were not read", pcaEntriesMax,
                             pcaEntriesMax + 1));
}

// Single bytes are judged line by line: a UTF-8 line stays UTF-8 beside a line in code page
// 1252, whose bytes 0x80 to 0x9F are letters and signs of their own.
TEST(PcaLaunchList, CodePage1252IsJudgedPerLine) {
  pcaFile f =
      readPcaLaunchList(utf8("C:\\Preis \x80 \x8A\x9A \x81.exe|2023-05-25 01:20:30\r\n"
                             "C:\\M\xC3\xBCller.exe|2023-05-25 01:20:31\r\n"));
  ASSERT_EQ(f.entries.size(), 2u);
  EXPECT_EQ(f.entries[0].path, "C:\\Preis € Šš \xC2\x81.exe");
  EXPECT_EQ(f.entries[1].path, "C:\\Müller.exe");
}
