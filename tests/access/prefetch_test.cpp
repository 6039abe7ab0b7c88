#include "access/prefetch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/filetime.h"
#include "base/text.h"
#include "kit/bytes.h"
#include "kit/reference.h"
#include "kit/samples.h"
#include "kit/scratch.h"

namespace {

// Real Prefetch folders: Windows 10's compressed files, and Windows 11 24H2's format 31.
const std::string win10 = sharedFolder("artefact-samples") + "/win10/Prefetch";
const std::string win11 = sharedFolder("artefact-samples") + "/win11/Prefetch-v31";

std::vector<std::string> filesOf(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().extension() == ".pf") files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

std::string lastRun(const prefetchFile& pf) {
  return pf.lastRuns.empty() ? "" : filetimeText(pf.lastRuns[0]);
}

#ifndef _WIN32
// What sccainfo prints of a file, in the figures ours gives.
struct referenceFigures {
  uint32_t version = 0, hash = 0, runCount = 0;
  std::string executable;
  std::vector<int64_t> lastRuns;
  std::vector<std::string> files;
  std::vector<uint32_t> serials;
};

std::string run(const std::string& command) {
  FILE* p = popen(command.c_str(), "r");
  EXPECT_NE(p, nullptr) << command;
  if (!p) return "";
  std::string all;
  char buf[65536];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) all.append(buf, n);
  EXPECT_EQ(pclose(p), 0) << command;
  return all;
}

referenceFigures sccainfo(const std::string& path) {
  referenceFigures r;
  for (const std::string& line : trimmedLines(run("sccainfo '" + path + "'"))) {
    // "\tLast run time: 1\t\t: May 28, ...": the name ends at the tab before the colon.
    size_t colon = line.find("\t: ");
    if (colon == std::string::npos) continue;
    std::string key = trimmed(line.substr(0, colon));
    std::string value = trimmed(line.substr(colon + 3));
    if (key == "Format version")
      r.version = static_cast<uint32_t>(std::stoul(value));
    else if (key == "Prefetch hash")
      r.hash = static_cast<uint32_t>(std::stoul(value, nullptr, 16));
    else if (key == "Executable filename")
      r.executable = value;
    else if (key == "Run count")
      r.runCount = static_cast<uint32_t>(std::stoul(value));
    else if (startsWith(key, "Last run time")) {
      if (int64_t t = libyalToolTime(value)) r.lastRuns.push_back(t);
    } else if (startsWith(key, "Filename: "))
      r.files.push_back(value);
    else if (key == "Serial number")
      r.serials.push_back(static_cast<uint32_t>(std::stoul(value, nullptr, 16)));
  }
  return r;
}

void expectSame(const prefetchFile& ours, const referenceFigures& theirs, const std::string& path) {
  EXPECT_EQ(ours.version, theirs.version) << path;
  EXPECT_EQ(ours.hash, theirs.hash) << path;
  EXPECT_EQ(ours.executable, theirs.executable) << path;
  EXPECT_EQ(ours.runCount, theirs.runCount) << path;
  EXPECT_EQ(ours.lastRuns, theirs.lastRuns) << path;
  EXPECT_EQ(ours.files, theirs.files) << path;
  std::vector<uint32_t> serials;
  for (const prefetchVolume& v : ours.volumes) serials.push_back(v.serial);
  EXPECT_EQ(serials, theirs.serials) << path;
  EXPECT_TRUE(ours.notes.empty()) << path << ": " << ours.notes.front();
}
#endif

}  // namespace

TEST(Prefetch, ReadsWindows10FilesAsTheReferenceDoes) {
  REQUIRE_SAMPLES(win10);
  std::vector<std::string> files = filesOf(win10);
  ASSERT_EQ(files.size(), 181u);
  for (const std::string& path : files) {
    auto ours = readPrefetch(readWhole(path));
    ASSERT_TRUE(ours) << path << ": " << ours.error().text();
    EXPECT_TRUE(ours->notes.empty()) << path << ": " << ours->notes.front();
    EXPECT_FALSE(ours->executable.empty()) << path;
    // sccainfo, the reference, runs on Linux only; the key figures below are read everywhere.
#ifndef _WIN32
    referenceFigures theirs = sccainfo(path);
    ASSERT_FALSE(theirs.executable.empty()) << path;
    expectSame(*ours, theirs, path);
#endif
  }
}

// Debian's sccainfo refuses format 31; Windows 11 24H2 changed nothing that it reads, so a
// copy marked 30 is what it compares against.
TEST(Prefetch, ReadsWindows11Format31AsTheReferenceReadsItMarked30) {
  REQUIRE_SAMPLES(win11);
  std::vector<std::string> files = filesOf(win11);
  ASSERT_EQ(files.size(), 24u);
  scratchFolder tmp;
  for (const std::string& path : files) {
    std::vector<std::byte> bytes = readWhole(path);
    auto ours = readPrefetch(bytes);
    ASSERT_TRUE(ours) << path << ": " << ours.error().text();
    EXPECT_EQ(ours->version, 31u) << path;
    EXPECT_FALSE(ours->executable.empty()) << path;
    EXPECT_FALSE(ours->lastRuns.empty()) << path;
#ifndef _WIN32
    bytes[0] = std::byte(30);
    std::string copy = tmp.file("marked30.pf");
    FILE* out = std::fopen(copy.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    referenceFigures theirs = sccainfo(copy);
    theirs.version = 31;
    expectSame(*ours, theirs, path);
#endif
  }
}

// Figures of a few files, also read where the reference is not: the log clearing tool, a
// collection tool run from a user's desktop, a helper it started, and an installer whose
// name Windows cut to 29 characters.
TEST(Prefetch, KeyFiguresOfNamedFiles) {
  REQUIRE_SAMPLES(win10);
  struct {
    const char* file;
    const char* executable;
    uint32_t hash, runCount;
    size_t runs;
    const char* lastRun;
    size_t loaded;
    const char* program;  // one of the loaded files
  } cases[] = {
      {"WEVTUTIL.EXE-1E154F39.pf", "WEVTUTIL.EXE", 0x1E154F39, 13, 8, "2022-05-29T04:04:41.7629396Z", 35,
       "\\VOLUME{01d830aab7b763ce-46b7c36b}\\WINDOWS\\SYSTEM32\\WEVTUTIL.EXE"},
      {"KAPE.EXE-451CBDDA.pf", "KAPE.EXE", 0x451CBDDA, 11, 8, "2022-05-28T19:52:58.2324706Z", 0,
       "\\VOLUME{01d830aab7b763ce-46b7c36b}\\USERS\\CFUSER\\DESKTOP\\KAPE\\KAPE.EXE"},
      {"SBECMD.EXE-7991016D.pf", "SBECMD.EXE", 0x7991016D, 1, 1, "2022-05-28T02:37:50.1982492Z", 0,
       "\\VOLUME{01d830aab7b763ce-46b7c36b}\\USERS\\CFUSER\\DESKTOP\\KAPE\\MODULES\\BIN\\SBECMD.EXE"},
      {"CMD.EXE-0BD30981.pf", "CMD.EXE", 0x0BD30981, 10, 8, "2022-05-28T20:51:42.4449180Z", 17,
       "\\VOLUME{01d830aab7b763ce-46b7c36b}\\WINDOWS\\SYSTEM32\\CMD.EXE"},
      {"MICROSOFTEDGEUPDATESETUP_X86_-0FBA05FC.pf", "MICROSOFTEDGEUPDATESETUP_X86_", 0x0FBA05FC, 1, 1,
       nullptr, 0, nullptr},
  };
  for (const auto& c : cases) {
    auto pf = readPrefetch(readWhole(win10 + "/" + c.file));
    ASSERT_TRUE(pf) << c.file << ": " << pf.error().text();
    EXPECT_EQ(pf->version, 30u) << c.file;
    EXPECT_EQ(pf->executable, c.executable) << c.file;
    EXPECT_EQ(pf->hash, c.hash) << c.file;
    EXPECT_EQ(pf->runCount, c.runCount) << c.file;
    EXPECT_EQ(pf->lastRuns.size(), c.runs) << c.file;
    if (c.lastRun) EXPECT_EQ(lastRun(*pf), c.lastRun) << c.file;
    if (c.loaded) EXPECT_EQ(pf->files.size(), c.loaded) << c.file;
    if (c.program)
      EXPECT_NE(std::find(pf->files.begin(), pf->files.end(), c.program), pf->files.end()) << c.file;
    EXPECT_TRUE(std::is_sorted(pf->lastRuns.rbegin(), pf->lastRuns.rend())) << c.file;
    ASSERT_EQ(pf->volumes.size(), 1u) << c.file;
    EXPECT_EQ(pf->volumes[0].device, "\\VOLUME{01d830aab7b763ce-46b7c36b}") << c.file;
    EXPECT_EQ(pf->volumes[0].serial, 0x46B7C36Bu) << c.file;
    EXPECT_EQ(filetimeText(pf->volumes[0].created), "2022-03-05T16:04:39.2252366Z") << c.file;
  }
}

// Whatever the machine wrote, the reader ends with an error or what it could read: a
// truncated copy, a size field that lies, bytes that are no Prefetch file at all.
TEST(Prefetch, BadInputGivesAnErrorOrWhatItReadNeverACrash) {
  REQUIRE_SAMPLES(win10);
  const std::vector<std::byte> mam = readWhole(win10 + "/WEVTUTIL.EXE-1E154F39.pf");
  const std::vector<std::byte> plain = readWhole(win11 + "/CMD.EXE-F0053CFF.pf");
  ASSERT_GT(mam.size(), 1000u);
  ASSERT_GT(plain.size(), 1000u);
  std::mt19937 random(30);
  std::vector<std::byte> noise(65536);
  for (std::byte& b : noise) b = std::byte(random() & 0xFF);
  std::vector<std::byte> samNoise = noise;
  std::memcpy(samNoise.data(), "MAM\x04", 4);
  putAt<uint32_t>(samNoise, 4, 1 << 20);
  std::vector<std::byte> sccaNoise = noise;
  std::memcpy(sccaNoise.data() + 4, "SCCA", 4);
  putAt<uint32_t>(sccaNoise, 0, 30);

  struct {
    const char* what;
    std::vector<std::byte> bytes;
    const char* error;  // a text the error must hold; nullptr when a partial result also does
  } cases[] = {
      {"empty", {}, "too short"},
      {"seven bytes", cut(mam, 7), "too short"},
      {"MAM header alone", cut(mam, 8), "holds no Prefetch file"},
      {"compressed, cut after 100 bytes", cut(mam, 100), "does not decompress"},
      {"compressed, cut in half", cut(mam, mam.size() / 2), nullptr},
      {"compressed, last byte missing", cut(mam, mam.size() - 1), nullptr},
      {"MAM says 4 GiB", withAt<uint32_t>(mam, 4, 0xFFFFFFFF), "more than a Prefetch file does"},
      {"MAM says 17 MiB", withAt<uint32_t>(mam, 4, 17 << 20), "more than a Prefetch file does"},
      {"MAM says nothing", withAt<uint32_t>(mam, 4, 0), "holds nothing"},
      {"MAM says less than it holds", withAt<uint32_t>(mam, 4, 1000), nullptr},
      {"MAM says a little more", withAt<uint32_t>(mam, 4, 1 << 20), nullptr},
      {"random bytes", noise, "no SCCA or MAM signature"},
      {"MAM header, random body", samNoise, "does not decompress"},
      {"SCCA header, random body", sccaNoise, nullptr},
      {"plain, header alone", cut(plain, 84), nullptr},
      {"plain, cut after 300 bytes", cut(plain, 300), nullptr},
      {"plain, cut in half", cut(plain, plain.size() / 2), nullptr},
      {"plain, file size field past the data", withAt<uint32_t>(plain, 12, 0xFFFFFFF0), nullptr},
      {"plain, file size field zero", withAt<uint32_t>(plain, 12, 0), nullptr},
      {"plain, names block past the end", withAt<uint32_t>(plain, 100, 0xFFFFFF00), nullptr},
      {"plain, a huge count of names", withAt<uint32_t>(plain, 104, 0x7FFFFFFF), nullptr},
      {"plain, volumes past the end", withAt<uint32_t>(plain, 108, 0xFFFFFF00), nullptr},
      {"plain, a huge count of volumes", withAt<uint32_t>(plain, 112, 0x7FFFFFFF), nullptr},
      {"larger than a Prefetch file", std::vector<std::byte>(prefetchBytesMax + 1),
       "more than a Prefetch file holds"},
  };
  for (const auto& c : cases) {
    auto got = readPrefetch(c.bytes);
    if (c.error) {
      ASSERT_FALSE(got) << c.what;
      EXPECT_NE(got.error().msg.find(c.error), std::string::npos) << c.what << ": " << got.error().msg;
    } else if (!got) {
      EXPECT_FALSE(got.error().msg.empty()) << c.what;
    } else {
      EXPECT_LE(got->files.size(), prefetchFilesMax) << c.what;
      EXPECT_LE(got->volumes.size(), prefetchVolumesMax) << c.what;
      EXPECT_LE(got->lastRuns.size(), 8u) << c.what;
    }
  }
}

// A file whose names or volumes are damaged still gives its program, hash and runs, which
// lie before the damage, and says that the rest is lost.
TEST(Prefetch, DamageAfterTheHeaderKeepsTheHeaderAndRuns) {
  REQUIRE_SAMPLES(win11);
  const std::vector<std::byte> plain = readWhole(win11 + "/CMD.EXE-F0053CFF.pf");
  auto whole = readPrefetch(plain);
  ASSERT_TRUE(whole) << whole.error().text();
  ASSERT_EQ(whole->lastRuns.size(), 8u);
  struct {
    const char* what;
    std::vector<std::byte> bytes;
  } cases[] = {
      {"cut after the run times", cut(plain, 300)},
      {"cut in half", cut(plain, plain.size() / 2)},
      {"names block past the end", withAt<uint32_t>(plain, 100, 0xFFFFFF00)},
      {"a huge count of volumes", withAt<uint32_t>(plain, 112, 0x7FFFFFFF)},
  };
  for (const auto& c : cases) {
    auto got = readPrefetch(c.bytes);
    ASSERT_TRUE(got) << c.what << ": " << got.error().text();
    EXPECT_EQ(got->version, 31u) << c.what;
    EXPECT_EQ(got->executable, "CMD.EXE") << c.what;
    EXPECT_EQ(got->hash, 0xF0053CFFu) << c.what;
    EXPECT_EQ(got->lastRuns, whole->lastRuns) << c.what;
    EXPECT_TRUE(got->files.empty()) << c.what;
    ASSERT_EQ(got->notes.size(), 1u) << c.what;
    EXPECT_NE(got->notes[0].find("only its header and last run times"), std::string::npos) << got->notes[0];
  }
}

// A file may name any number of loaded files; the reader takes the first prefetchFilesMax
// and says so. The names here are a block of 5000 put where the file's own were.
TEST(Prefetch, LoadedFilesPastTheCapAreLeftWithANote) {
  REQUIRE_SAMPLES(win11);
  std::vector<std::byte> bytes = readWhole(win11 + "/CMD.EXE-F0053CFF.pf");
  const uint32_t namesAt = static_cast<uint32_t>(bytes.size());
  std::u16string names;
  for (int i = 0; i < 5000; ++i)
    names += u"\\VOLUME{01d5f51ea48267ca-96a49c74}\\X" + std::u16string(1, u'A' + i % 26) + u".DLL" +
             std::u16string(1, u'\0');
  std::vector<std::byte> block = le16(names);
  bytes.insert(bytes.end(), block.begin(), block.end());
  putAt<uint32_t>(bytes, 100, namesAt);
  putAt<uint32_t>(bytes, 104, static_cast<uint32_t>(names.size() * 2));
  putAt<uint32_t>(bytes, 108, 0);  // no volumes, so that the names may run to the end
  putAt<uint32_t>(bytes, 112, 0);
  auto got = readPrefetch(bytes);
  ASSERT_TRUE(got) << got.error().text();
  EXPECT_EQ(got->files.size(), prefetchFilesMax);
  ASSERT_FALSE(got->notes.empty());
  EXPECT_EQ(got->notes[0], "5000 loaded files, only the first 4096 taken");
  EXPECT_EQ(got->executable, "CMD.EXE");
}
