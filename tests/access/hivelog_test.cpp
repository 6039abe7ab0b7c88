#include "access/hivelog.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/bytereader.h"
#include "kit/samples.h"
#include "kit/scratch.h"

namespace {

const std::string artefacts = sharedFolder("artefact-samples");

uint32_t at32(std::span<const std::byte> b, size_t at) {
  byteReader r(b.subspan(at));
  return r.u32();
}

void put32(std::vector<std::byte>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = std::byte((v >> (8 * i)) & 0xFF);
}
void put64(std::vector<std::byte>& b, size_t at, uint64_t v) {
  put32(b, at, static_cast<uint32_t>(v));
  put32(b, at + 4, static_cast<uint32_t>(v >> 32));
}

std::vector<std::byte> baseBlock(size_t size, uint32_t primary, uint32_t secondary, uint32_t type,
                                 uint32_t bins) {
  std::vector<std::byte> b(size);
  std::memcpy(b.data(), "regf", 4);
  put32(b, 4, primary);
  put32(b, 8, secondary);
  put32(b, 28, type);
  put32(b, 40, bins);
  put32(b, 508, hiveChecksum(b));
  return b;
}

// A hive of one page of bins, copied while a write was under way.
std::vector<std::byte> dirtyHive(uint32_t primary = 5, uint32_t secondary = 4) {
  auto h = baseBlock(hiveBaseBlockBytes + hivePageBytes, primary, secondary, 0, hivePageBytes);
  std::memcpy(h.data() + hiveBaseBlockBytes, "hbin", 4);
  return h;
}

struct page {
  uint32_t offset, size;
  int fill;
};

// One log entry as Windows writes it, with its hashes; `size` when given replaces the true one.
std::vector<std::byte> entry(uint32_t sequence, uint32_t bins, const std::vector<page>& pages,
                             uint32_t size = 0) {
  size_t body = 40 + 8 * pages.size();
  for (auto& p : pages) body += p.size;
  size_t whole = (body + 511) / 512 * 512;
  std::vector<std::byte> e(whole);
  std::memcpy(e.data(), "HvLE", 4);
  put32(e, 4, static_cast<uint32_t>(whole));
  put32(e, 12, sequence);
  put32(e, 16, bins);
  put32(e, 20, static_cast<uint32_t>(pages.size()));
  size_t at = 40 + 8 * pages.size();
  for (size_t i = 0; i < pages.size(); ++i) {
    put32(e, 40 + 8 * i, pages[i].offset);
    put32(e, 44 + 8 * i, pages[i].size);
    std::memset(e.data() + at, pages[i].fill, pages[i].size);
    at += pages[i].size;
  }
  put64(e, 24, marvin32(std::span(e).subspan(40)));
  put64(e, 32, marvin32(std::span(e).first(32)));
  if (size) put32(e, 4, size);
  return e;
}

std::vector<std::byte> logOf(uint32_t sequence, const std::vector<std::vector<std::byte>>& entries) {
  auto log = baseBlock(hiveLogHeaderBytes, sequence, sequence, 6, hivePageBytes);
  for (auto& e : entries) log.insert(log.end(), e.begin(), e.end());
  return log;
}

bool clean(std::span<const std::byte> hive) {
  return at32(hive, 4) == at32(hive, 8) && hiveChecksum(hive) == at32(hive, 508);
}

}  // namespace

TEST(HiveLog, RealAmcacheHivesTakeTheirLogsToTheLastEntry) {
  REQUIRE_SAMPLES(artefacts);
  struct {
    std::string folder;
    int applied;
    uint32_t sequence;
    size_t size;
  } cases[] = {
      // .LOG1 holds 76 to 80 and .LOG2 81; the hive was last flushed at 67.
      {"win10/Amcache", 6, 81, 4096 + 1740800},
      // .LOG2 holds 68 and 69, .LOG1 70 to 76.
      {"win11/Amcache", 9, 76, 4096 + 1781760},
  };
  for (const auto& c : cases) {
    std::string dir = artefacts + "/" + c.folder + "/Amcache.hve";
    auto hive = readWhole(dir);
    const auto copied = hive;
    std::vector<std::vector<std::byte>> logs = {readWhole(dir + ".LOG1"), readWhole(dir + ".LOG2")};
    auto got = applyHiveLogs(hive, logs);
    EXPECT_TRUE(got.dirty) << c.folder;
    EXPECT_EQ(got.applied, c.applied) << c.folder;
    EXPECT_EQ(got.sequence, c.sequence) << c.folder;
    EXPECT_TRUE(got.notes.empty()) << c.folder << ": " << got.notes.front();
    EXPECT_EQ(hive.size(), c.size) << c.folder;
    EXPECT_TRUE(clean(hive)) << c.folder;
    EXPECT_NE(hive, copied) << c.folder;
    EXPECT_EQ(at32(hive, 4), c.sequence) << c.folder;
  }
}

TEST(HiveLog, CleanHiveIsLeftAsItIs) {
  auto hive = dirtyHive(7, 7);
  const auto before = hive;
  std::vector<std::vector<std::byte>> logs = {logOf(7, {entry(7, 4096, {{0, 4096, 0xAB}})})};
  auto got = applyHiveLogs(hive, logs);
  EXPECT_FALSE(got.dirty);
  EXPECT_EQ(got.applied, 0);
  EXPECT_EQ(hive, before);
}

TEST(HiveLog, HostileLogsEndTheApplicationWithANoteAndKeepWhatCameBefore) {
  const auto good = entry(4, 8192, {{4096, 4096, 0xAB}});
  auto badHash = entry(5, 8192, {{0, 4096, 0xCD}});
  badHash[100] = std::byte{1};
  struct {
    const char* name;
    std::vector<std::vector<std::byte>> logs;
    int applied;
    const char* note;  // a part of the note, or empty when none is given
  } cases[] = {
      {"one good entry", {logOf(4, {good})}, 1, ""},
      {"good entries across both logs",
       {logOf(4, {good}), logOf(5, {entry(5, 8192, {{0, 4096, 0xCD}})})},
       2,
       ""},
      {"the same entry in both logs", {logOf(4, {good}), logOf(4, {good})}, 1, ""},
      {"entry size beyond the file",
       {logOf(4, {entry(4, 8192, {{0, 4096, 1}}, 1 << 20)})},
       0,
       "beyond the log"},
      {"entry size not whole sectors",
       {logOf(4, {entry(4, 8192, {{0, 4096, 1}}, 4100)})},
       0,
       "multiple of 512"},
      {"hive size past the bound", {logOf(4, {entry(4, 0x80000000u, {{0, 4096, 1}})})}, 0, "past the bound"},
      {"page past the hive", {logOf(4, {entry(4, 8192, {{8192, 4096, 1}})})}, 0, "lies past the hive"},
      {"page not aligned", {logOf(4, {entry(4, 8192, {{512, 4096, 1}})})}, 0, "not whole pages"},
      {"pages overlap", {logOf(4, {entry(4, 16384, {{0, 8192, 1}, {4096, 4096, 2}})})}, 0, "overlap"},
      {"wrong hash after a good one", {logOf(4, {good, badHash})}, 1, "hash is wrong"},
      {"a gap in the sequence",
       {logOf(4, {good}), logOf(6, {entry(6, 8192, {{0, 4096, 1}})})},
       1,
       "from sequence 4 to 6"},
      {"empty logs", {{}, {}}, 0, "no log holds"},
      {"no logs", {}, 0, "no log holds"},
      {"log of another hive",
       {logOf(1, {entry(1, 8192, {{0, 4096, 1}}), entry(2, 8192, {{0, 4096, 1}})})},
       0,
       "older than"},
      {"old format log", {baseBlock(1024, 4, 4, 1, 4096)}, 0, "Windows XP"},
      {"log without base block", {std::vector<std::byte>(2048, std::byte{0x41})}, 0, "valid base block"},
  };
  for (const auto& c : cases) {
    auto hive = dirtyHive();
    auto got = applyHiveLogs(hive, c.logs, uint64_t{1} << 30);
    EXPECT_TRUE(got.dirty) << c.name;
    EXPECT_EQ(got.applied, c.applied) << c.name;
    std::string notes;
    for (auto& n : got.notes) notes += n + "\n";
    if (*c.note)
      EXPECT_NE(notes.find(c.note), std::string::npos) << c.name << ": " << notes;
    else
      EXPECT_EQ(notes, "") << c.name;
    if (c.applied > 0) {
      EXPECT_EQ(hive.size(), 4096u + 8192u) << c.name;
      EXPECT_EQ(hive[4096 + 4096], std::byte{0xAB}) << c.name;
      EXPECT_TRUE(clean(hive)) << c.name;
      EXPECT_EQ(got.sequence, 3u + c.applied) << c.name;
    } else {
      EXPECT_EQ(hive, dirtyHive()) << c.name;
    }
  }
}
