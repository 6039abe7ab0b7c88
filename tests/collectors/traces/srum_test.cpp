#include "collectors/traces/srum.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/text.h"
#include "base/utf16.h"
#include "kit/esedbexport.h"
#include "kit/samples.h"
#include "kit/scratch.h"

namespace {

const std::string samples = sharedFolder("artefact-samples");
const std::string clean = samples + "/win10/SRUM-clean/SRUDB.dat";
const std::string dirty = samples + "/win10/SRUM-dirty/SRUDB.dat";
constexpr size_t pageSize = 4096;
// The one page of the network usage table in the clean sample: its root, page 127 as the
// catalogue (MSysObjects) gives it, after the two header pages.
constexpr size_t networkPageAt = (127 + 1) * pageSize;

// Per program: bytes sent and received, or bytes read and written (foreground and
// background added up).
using totals = std::map<std::string, std::pair<int64_t, int64_t>>;

struct readBack {
  std::vector<srumNetwork> network;
  std::vector<srumResources> resources;
  std::vector<std::string> notes;
  totals sent, disk;
};

readBack readBytes(std::span<const std::byte> bytes) {
  readBack out;
  memoryAccess in(bytes);
  out.notes = readSrum(
      in, [&](const srumNetwork& r) { out.network.push_back(r); },
      [&](const srumResources& r) { out.resources.push_back(r); });
  for (const auto& r : out.network) {
    out.sent[r.App].first += r.BytesSent;
    out.sent[r.App].second += r.BytesReceived;
  }
  for (const auto& r : out.resources) {
    out.disk[r.App].first += r.ForegroundBytesRead + r.BackgroundBytesRead;
    out.disk[r.App].second += r.ForegroundBytesWritten + r.BackgroundBytesWritten;
  }
  return out;
}

#ifndef _WIN32
std::vector<std::byte> fromHex(const std::string& hex) {
  std::vector<std::byte> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(std::byte(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// The same totals from esedbexport's tables, the programs named from its export of the id
// map (UTF-16 names; users are not compared here).
std::pair<totals, totals> referenceTotals(const std::string& path) {
  std::map<std::string, std::string> names;
  for (auto& row : esedbExport(path, "SruDbIdMapTable"))
    names[row["IdIndex"]] = row["IdType"] == "3" ? "" : wide(fromHex(row["IdBlob"]));
  auto n = [](const std::string& text) { return text.empty() ? 0 : std::stoll(text); };
  totals sent, disk;
  for (auto& row : esedbExport(path, "{973F5D5C-1D90-4944-BE8E-24B94231A174}")) {
    sent[names.at(row["AppId"])].first += n(row["BytesSent"]);
    sent[names.at(row["AppId"])].second += n(row["BytesRecvd"]);
  }
  for (auto& row : esedbExport(path, "{D10CA2FE-6FCF-4F6D-848E-B2E99266FA89}")) {
    disk[names.at(row["AppId"])].first += n(row["ForegroundBytesRead"]) + n(row["BackgroundBytesRead"]);
    disk[names.at(row["AppId"])].second +=
        n(row["ForegroundBytesWritten"]) + n(row["BackgroundBytesWritten"]);
  }
  return {sent, disk};
}
#endif

// The header and its copy in the next page with another state, their checksums (the XOR of
// their words after the first, from 0x89ABCDEF) kept right.
std::vector<std::byte> withState(std::vector<std::byte> bytes, uint8_t state) {
  for (size_t header : {size_t{0}, pageSize}) {
    bytes[header] ^= bytes[header + 52] ^ std::byte{state};
    bytes[header + 52] = std::byte{state};
  }
  return bytes;
}

}  // namespace

TEST(Srum, TotalsPerProgramAreTheReferenceReadersTotals) {
  REQUIRE_SAMPLES(samples);
#ifdef _WIN32
  GTEST_SKIP() << "esedbexport, the reference, runs on Linux only";
#else
  for (const std::string& path : {clean, dirty}) {
    readBack ours = readBytes(readWhole(path));
    auto [sent, disk] = referenceTotals(path);
    ASSERT_FALSE(sent.empty()) << path;
    EXPECT_EQ(ours.sent, sent) << path;
    EXPECT_EQ(ours.disk, disk) << path;
    EXPECT_TRUE(ours.notes.empty()) << path << ": " << ours.notes.front();
  }
#endif
}

// What the clean sample holds, pinned so that the Windows build is held to it too.
TEST(Srum, ReadsTheSampleThroughTheIdMap) {
  REQUIRE_SAMPLES(samples);
  readBack ours = readBytes(readWhole(clean));
  EXPECT_TRUE(ours.notes.empty()) << ours.notes.front();
  ASSERT_EQ(ours.network.size(), 23u);
  ASSERT_EQ(ours.resources.size(), 118u);
  const srumNetwork& first = ours.network.front();
  EXPECT_EQ(first.App, "wlidsvc");
  EXPECT_EQ(first.User, "S-1-5-19");
  EXPECT_EQ(first.Time, "2022-02-05T22:18:59Z");
  EXPECT_EQ(first.BytesSent, 11988);
  EXPECT_EQ(first.BytesReceived, 12755);
  EXPECT_EQ(first.InterfaceLuid, 1689399632855040);
  EXPECT_EQ(ours.sent.at("wlidsvc"), std::make_pair(int64_t{87793}, int64_t{110159}));
  EXPECT_EQ(ours.disk.at("\\Device\\HarddiskVolume3\\Windows\\System32\\svchost.exe"),
            std::make_pair(int64_t{13066240}, int64_t{5062656}));
}

// A database copied while the engine had it open is read as far as the file goes, and says so.
TEST(Srum, ReadsADatabaseThatWasNotClosedCleanlyWithANote) {
  REQUIRE_SAMPLES(samples);
  readBack whole = readBytes(readWhole(clean));
  for (uint8_t state : {1, 2, 5}) {
    readBack ours = readBytes(withState(readWhole(clean), state));
    ASSERT_EQ(ours.notes.size(), 1u) << int(state);
    EXPECT_EQ(ours.notes[0],
              strf("the resource usage database was not closed cleanly (its header's state is %d, "
                   "not 3): what the file holds was read, changes still in its logs are missing",
                   state));
    EXPECT_EQ(ours.sent, whole.sent);
    EXPECT_EQ(ours.disk, whole.disk);
  }
}

// Damage to one table's page ends that table; the id map and the other table are read.
TEST(Srum, ADamagedPageEndsItsTableOnly) {
  REQUIRE_SAMPLES(samples);
  std::vector<std::byte> bytes = readWhole(clean);
  readBack whole = readBytes(bytes);
  std::fill(bytes.begin() + networkPageAt + 40, bytes.begin() + networkPageAt + pageSize, std::byte{0xAB});
  readBack ours = readBytes(bytes);
  EXPECT_LT(ours.network.size(), whole.network.size());
  EXPECT_EQ(ours.disk, whole.disk);
  ASSERT_FALSE(ours.notes.empty());
  EXPECT_TRUE(startsWith(ours.notes.front(), "table {973F5D5C-1D90-4944-BE8E-24B94231A174}"))
      << ours.notes.front();
}

// Whatever the bytes, a result and a note, never a crash or a hang. The sample's last page
// holds nothing of the tables, so a file cut inside it reads whole.
TEST(Srum, BadInputGivesNotesNeverACrash) {
  REQUIRE_SAMPLES(samples);
  const std::vector<std::byte> whole = readWhole(clean);
  auto cut = [&](size_t n) { return std::vector<std::byte>(whole.begin(), whole.begin() + n); };
  std::vector<std::byte> noise(whole.size());
  std::mt19937 random(20261218);
  for (auto& b : noise) b = std::byte(random() & 0xFF);
  std::vector<std::byte> noisyPages = whole;
  for (size_t at = 3 * pageSize; at < noisyPages.size(); at += 7 * pageSize)
    for (size_t i = 0; i < 512; ++i) noisyPages[at + i] = std::byte(random() & 0xFF);
  struct {
    std::string what;
    std::vector<std::byte> bytes;
    bool noted;
  } cases[] = {
      {"empty", {}, true},
      {"random bytes", noise, true},
      {"header only", cut(668), true},
      {"three pages", cut(3 * pageSize), true},
      {"catalogue cut", cut(6 * pageSize), true},
      {"a third", cut(whole.size() / 3), true},
      {"half", cut(whole.size() / 2), true},
      {"inside the resources table's root", cut((143 + 1) * pageSize + 100), true},
      {"all but a page", cut(whole.size() - pageSize), false},
      {"all but a byte", cut(whole.size() - 1), false},
      {"noise in many pages", noisyPages, true},
  };
  for (auto& c : cases) {
    readBack ours = readBytes(c.bytes);
    EXPECT_EQ(!ours.notes.empty(), c.noted)
        << c.what << (ours.notes.empty() ? "" : ": " + ours.notes.front());
    EXPECT_LE(ours.network.size(), 23u) << c.what;
    EXPECT_LE(ours.resources.size(), 118u) << c.what;
    if (!c.noted) EXPECT_EQ(ours.resources.size(), 118u) << c.what;
  }
}
