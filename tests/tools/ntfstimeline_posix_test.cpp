// ntfs-timeline against The Sleuth Kit's `fls -r -m /` on volumes made by Debian's mkntfs and
// ntfs-3g, from the image and from the $MFT that icat copies out of it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/stamp.h"
#include "kit/ntfsimages.h"
#include "kit/scratch.h"
#include "kit/testpaths.h"
#include "tools/ntfstimeline.h"

namespace {

using lineSet = std::set<std::string>;

lineSet linesOf(const std::string& text) {
  lineSet out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.insert(l);
  return out;
}

// fls marks a deleted name "(deleted)" after it, or "(deleted-realloc)".
lineSet pick(const lineSet& all, bool deleted) {
  lineSet out;
  for (const auto& l : all)
    if ((l.find(" (deleted") != std::string::npos) == deleted) out.insert(l);
  return out;
}

struct ran {
  int status = -1;  // the exit status; -1 when the program did not exit (a crash)
  std::string out, err;
};

// `out`, when given, takes the lines instead of a file whose text comes back.
ran timeline(const std::vector<std::string>& args, const std::string& out = "") {
  scratchFolder dir;
  std::string command = QUILLMOR_TOOLS_FOLDER "/ntfs-timeline";
  for (const auto& a : args) command += " '" + a + "'";
  command += " >" + (out.empty() ? dir.file("out") : out) + " 2>" + dir.file("err");
  int raw = std::system(command.c_str());
  ran r;
  if (WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
  auto text = [](const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  };
  r.out = text(dir.file("out"));
  r.err = text(dir.file("err"));
  return r;
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string fls(const std::string& image) { return commandOutput("fls -r -m / " + image); }

// The times of a bodyfile line, its last four fields.
std::vector<uint64_t> timesOf(const std::string& line) {
  std::vector<uint64_t> t;
  size_t at = line.size();
  for (int i = 0; i < 4; i++) {
    size_t bar = line.rfind('|', at - 1);
    t.push_back(std::stoull(line.substr(bar + 1, at - bar - 1)));
    at = bar;
  }
  return t;
}

}  // namespace

TEST(NtfsTimeline, PrintsWhatFlsPrints) {
  scratchFolder dir;
  struct {
    const char* what;
    const char* volume;
    bool tableAlone;  // read the $MFT that icat copies out instead of the volume
  } cases[] = {
      {"every kind of file, from the volume", "cases.img", false},
      {"every kind of file, from its $MFT alone", "cases.img", true},
      {"attributes in extension records, from the volume", "lists.img", false},
      {"attributes in extension records, from its $MFT alone", "lists.img", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string image = ntfsImages() + "/" + c.volume;
    std::string input = image;
    if (c.tableAlone) {
      input = dir.file(std::string(c.volume) + ".mft");
      writeFile(input, icat(image, "0"));
    }
    lineSet want = linesOf(fls(image));
    ASSERT_GT(want.size(), 100u);
    ran got = timeline({input});
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.err, "");
    lineSet have = linesOf(got.out);
    // A $MFT alone matches as well: every size fls prints is one a record states, also of a
    // stream whose data lies in clusters the file does not hold, and the numbers of
    // attributes in extension records come from those records, not from the attribute list.
    EXPECT_EQ(pick(have, false), pick(want, false));
    // The deleted lines agree on these volumes too, where every freed name is one whose
    // record still names its folder. In general fls shows more: names left in the slack of a
    // folder's index, also of records reused since ("deleted-realloc"), which no reader of
    // the file table alone can see; and a freed entry whose folder was reused stands under
    // $OrphanFiles once per name here, once by its first name there.
    EXPECT_EQ(pick(have, true), pick(want, true));
  }
}

TEST(NtfsTimeline, SinceKeepsTheLinesWithATimeAtOrAfterIt) {
  std::string image = ntfsImages() + "/cases.img";
  lineSet all = linesOf(fls(image));
  // The zero that ntfs-3g leaves in some times prints as 3373865674: 1601 seen through
  // unsigned 32-bit seconds since 1970. It is no time after anything.
  constexpr uint64_t zeroTime = 3373865674;
  uint64_t late = 0;  // when the last file was made: the fragmented one, after the filling
  for (const auto& l : all)
    if (l.starts_with("0|/Fragmented.bin|")) late = timesOf(l)[0];
  ASSERT_GT(late, 0u);
  auto after = [&](uint64_t since) {
    lineSet kept;
    for (const auto& l : all)
      for (uint64_t t : timesOf(l))
        if (t != zeroTime && t >= since) {
          kept.insert(l);
          break;
        }
    return kept;
  };
  std::string lateText = rfc3339(std::chrono::system_clock::from_time_t(static_cast<time_t>(late)));
  std::string lateAtTwo =
      rfc3339(std::chrono::system_clock::from_time_t(static_cast<time_t>(late + 2 * 3600))).substr(0, 19) +
      "+02:00";
  struct {
    const char* what;
    std::string since;
    lineSet kept;
  } cases[] = {
      {"before the volume was made: every line with a time", "2000-01-01", after(1)},
      {"the second of the last file", lateText, after(late)},
      {"the same instant two hours east", lateAtTwo, after(late)},
      {"the second after it", rfc3339(std::chrono::system_clock::from_time_t(static_cast<time_t>(late + 1))),
       after(late + 1)},
      {"after everything", "2100-01-01T00:00:00Z", {}},
  };
  ASSERT_LT(after(late).size(), after(1).size());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ran got = timeline({image, "--since", c.since});
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(linesOf(got.out), c.kept);
  }
}

TEST(NtfsTimeline, DamagedInputIsNotedAndFailsWithoutACrash) {
  scratchFolder dir;
  std::string image = ntfsImages() + "/cases.img";
  std::string table = icat(image, "0");
  ASSERT_GT(table.size(), 1u << 20);
  uint64_t config = std::stoull(ifind(image, "/Windows/System32/config"));
  std::mt19937 noise(7);
  auto damaged = [&](auto change) {
    std::string t = table;
    change(t.data() + config * 1024);
    return t;
  };
  struct {
    const char* what;
    std::string bytes;
    int status;
    const char* says;
    bool restStays;  // every line of files outside the damaged folder is still printed
  } cases[] = {
      {"a text file", "not a volume\n", 2, "neither an NTFS volume nor a file table", false},
      {"an empty file", "", 2, "neither an NTFS volume nor a file table", false},
      {"a volume's first sectors", commandOutput("head -c 5000 " + image), 2, "open volume", false},
      {"a $MFT cut inside a record", table.substr(0, 1000500), 1, "cut short: it holds 977 of its", false},
      {"a $MFT of less than a record", table.substr(0, 700), 2, "open file table", false},
      {"a record of noise behind its signature", damaged([&](char* r) {
         for (int i = 4; i < 1024; i++) r[i] = static_cast<char>(noise());
       }),
       1, "does not hold together", true},
      {"a record whose first attribute claims more than the record", damaged([](char* r) {
         uint16_t at = static_cast<uint8_t>(r[0x14]) | static_cast<uint8_t>(r[0x15]) << 8;
         r[at + 6] = 0x7F;
       }),
       1, "entry ", true},
      {"a torn record", damaged([](char* r) { r[510] ^= 0x5A; }), 1, "its sectors do not agree", true},
  };
  lineSet rest;
  for (const auto& l : pick(linesOf(fls(image)), false))
    if (!l.starts_with("0|/Windows/System32/config")) rest.insert(l);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string input = dir.file("input");
    writeFile(input, c.bytes);
    ran got = timeline({input});
    EXPECT_EQ(got.status, c.status) << got.err;
    EXPECT_NE(got.err.find(c.says), std::string::npos) << got.err;
    if (!c.restStays) continue;
    lineSet have = linesOf(got.out);
    lineSet missing;
    for (const auto& l : rest)
      if (!have.count(l)) missing.insert(l);
    EXPECT_TRUE(missing.empty()) << missing.size() << " lines missing, the first: " << *missing.begin();
  }

  // Wrong arguments: a usage line, no reading.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {}, {image, "--since"}, {image, "--since", "yesterday"}, {image, image}, {dir.file("none")}}) {
    ran got = timeline(args);
    EXPECT_EQ(got.status, 2) << got.err;
    EXPECT_FALSE(got.err.empty());
  }
}

// A full disk takes nothing and says so only when a buffer goes out: the lines are lost, and
// the status and a message must say it, for a volume whose 1.5 MB of lines fail on the way
// and for one whose 15 KB fail only at the end.
TEST(NtfsTimeline, LinesThatCannotBeWrittenFail) {
  for (const char* volume : {"cases.img", "lists.img"}) {
    SCOPED_TRACE(volume);
    ran got = timeline({ntfsImages() + "/" + volume}, "/dev/full");
    EXPECT_EQ(got.status, 2) << got.err;
    EXPECT_NE(got.err.find("the lines could not be written: No space left on device"), std::string::npos)
        << got.err;
  }
}

TEST(IsoTicks, DatesTimesFractionsAndOffsets) {
  constexpr uint64_t second = 10'000'000;
  constexpr uint64_t y2024 = 133'485'408'000'000'000;  // 2024-01-01T00:00:00Z
  struct {
    const char* text;
    std::optional<uint64_t> ticks;
  } cases[] = {
      {"2024-01-01", y2024},
      {"2024-01-01T00:00:01Z", y2024 + second},
      {"2024-01-01 00:01", y2024 + 60 * second},
      {"2024-01-01T00:00:00.5Z", y2024 + second / 2},
      {"2024-01-01T00:00:00,1234567", y2024 + 1234567},
      {"2024-01-01T02:00:00+02:00", y2024},
      {"2023-12-31T19:00:00-0500", y2024},
      {"1601-01-01T00:00:00Z", 0},
      {"2024-02-30", std::nullopt},
      {"2024-13-01", std::nullopt},
      {"2024-01-01T24:00", std::nullopt},
      {"2024-01-01T00:00:00Zulu", std::nullopt},
      {"2024-01-01T00:00:00.", std::nullopt},
      {"1600-12-31T23:59:59Z", std::nullopt},
      {"yesterday", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(isoTicks(c.text), c.ticks) << c.text;
}
