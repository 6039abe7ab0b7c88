#include "access/evtx.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/spansource.h"
#include "base/text.h"
#include "collectors/logs/eventread.h"
#include "kit/samples.h"
#include "kit/scratch.h"
#include "kit/testpaths.h"
#include "kit/ziptest.h"

namespace {

// Real logs of attack techniques.
const std::string samples = sharedFolder("evtx-samples");
const std::string reference = std::string(QUILLMOR_TESTS_FOLDER) + "/access/evtx-reference.py";

std::vector<std::string> sampleFiles() {
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(samples))
    if (e.path().extension() == ".evtx") files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

struct readBack {
  std::vector<evtxRecord> records;
  std::vector<std::string> notes;
  std::optional<evtxTally> tally;
  std::optional<error> err;
};

readBack readBytes(std::span<const std::byte> bytes, size_t piece = 1 << 20) {
  readBack out;
  spanSource in(bytes, piece);
  auto got = readEvtx(
      in,
      [&](const evtxRecord& r) {
        out.records.push_back(r);
        return true;
      },
      [&](const std::string& note) { out.notes.push_back(note); });
  if (got)
    out.tally = *got;
  else
    out.err = got.error();
  return out;
}

// python3-evtx's rendering of every record of the active chunks, by record number.
std::map<uint64_t, std::string> referenceRecords(const std::string& path) {
  std::map<uint64_t, std::string> records;
  std::string command = "/usr/bin/python3 '" + reference + "' '" + path + "'";
  FILE* p = popen(command.c_str(), "r");
  EXPECT_NE(p, nullptr);
  if (!p) return records;
  std::string all;
  char buf[65536];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) all.append(buf, n);
  EXPECT_EQ(pclose(p), 0) << "python3-evtx could not read " << path;
  for (const std::string& line : trimmedLines(all)) {
    if (line.empty()) continue;
    auto j = nlohmann::json::parse(line);
    records[j["number"].get<uint64_t>()] = j["xml"].get<std::string>();
  }
  return records;
}

// What python3-evtx renders otherwise than the log service, and so libevtx, does: it carries
// an event's time through a float and loses its last digits (.5242021 comes out as .524200),
// so times are compared to the millisecond; it writes GUIDs in small letters.
eventMap comparable(eventMap e) {
  std::string& t = e["TimeCreated"];
  if (t.size() == 28) t = t.substr(0, 23);
  for (auto& [key, value] : e)
    if (value.size() == 38 && value.front() == '{' && value.back() == '}')
      for (char& c : value) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return e;
}

}  // namespace

TEST(Evtx, ReadsEveryRecordThatTheReferenceReads) {
  REQUIRE_SAMPLES(samples);
#ifdef _WIN32
  GTEST_SKIP() << "python3-evtx, the reference, runs on Linux only";
#endif
  for (const std::string& path : sampleFiles()) {
    std::vector<std::byte> bytes = readWhole(path);
    readBack ours = readBytes(bytes);
    ASSERT_TRUE(ours.tally) << path;
    std::map<uint64_t, std::string> theirs = referenceRecords(path);
    ASSERT_FALSE(theirs.empty()) << path;
    std::map<uint64_t, std::string> kept;
    for (const evtxRecord& r : ours.records)
      if (!r.recovered) kept[r.number] = r.xml;
    EXPECT_EQ(kept.size(), theirs.size()) << path;
    EXPECT_TRUE(ours.notes.empty()) << path << ": " << ours.notes.front();
    for (const auto& [number, xml] : theirs) {
      ASSERT_TRUE(kept.contains(number)) << path << " record " << number;
      std::optional<eventMap> mine = readEvent(kept[number]), ref = readEvent(xml);
      ASSERT_TRUE(mine && ref) << path << " record " << number;
      EXPECT_EQ(comparable(*mine), comparable(*ref)) << path << " record " << number << "\nours:\n"
                                                     << kept[number] << "\ntheirs:\n"
                                                     << xml;
    }
  }
}

namespace {

using bytes = std::vector<std::byte>;

size_t chunkAt(int i) { return evtxHeaderBytes + static_cast<size_t>(i) * evtxChunkBytes; }

std::map<uint64_t, std::string> byNumber(const readBack& r, int64_t chunk) {
  std::map<uint64_t, std::string> out;
  for (const evtxRecord& e : r.records)
    if (e.chunk == chunk && !e.recovered) out[e.number] = e.xml;
  return out;
}

bool mentions(const readBack& r, const std::string& text) {
  for (const std::string& n : r.notes)
    if (n.find(text) != std::string::npos) return true;
  return false;
}

// The first template instance of the first record of chunk 0: token 0x0C, a byte, the
// template's identifier and the offset of its definition in the chunk. The definition holds
// the next template's offset, the identifier and the size of its XML, then the XML; the
// count of the instance's values follows that.
struct templateInstance {
  size_t at = 0;
  size_t definition = 0;
  size_t xml = 0;
  size_t xmlSize = 0;
};

std::optional<templateInstance> firstTemplate(const bytes& whole) {
  templateInstance t;
  t.at = chunkAt(0) + 512 + 24;
  while (t.at < chunkAt(1) && whole[t.at] != std::byte{0x0C}) ++t.at;
  if (t.at >= chunkAt(1)) return std::nullopt;
  t.definition = chunkAt(0) + le32(whole, t.at + 6);
  t.xml = t.definition + 24;
  t.xmlSize = le32(whole, t.definition + 20);
  return t;
}

}  // namespace

// Files made from a real security log of many chunks: what the damage leaves is read, and
// a note says what was passed over.
TEST(Evtx, FilesMadeFromARealLog) {
  REQUIRE_SAMPLES(samples);
  const bytes whole = readWhole(samples + "/DE_1102_security_log_cleared.evtx");
  const readBack intact = readBytes(whole);
  ASSERT_TRUE(intact.tally);
  ASSERT_EQ(intact.tally->chunks, 2);  // and 15 more that the log service never wrote
  const auto chunk0 = byNumber(intact, 0), chunk1 = byNumber(intact, 1);
  ASSERT_FALSE(chunk1.empty());

  {  // cut in the middle of chunk 1
    bytes cut(whole.begin(), whole.begin() + chunkAt(1) + 8192);
    readBack r = readBytes(cut, 4096);
    ASSERT_TRUE(r.tally);
    EXPECT_EQ(byNumber(r, 0), chunk0);
    auto part = byNumber(r, 1);
    EXPECT_FALSE(part.empty());
    EXPECT_LT(part.size(), chunk1.size());
    for (const auto& [n, xml] : part) EXPECT_EQ(xml, chunk1.at(n)) << n;
    EXPECT_TRUE(mentions(r, "chunk 1 ends after 8192 of its 65536 bytes"))
        << ::testing::PrintToString(r.notes);
  }
  {  // a broken checksum of the records of chunk 1, and of the header of chunk 0
    bytes broken = whole;
    put32(broken, chunkAt(1) + 52, le32(broken, chunkAt(1) + 52) ^ 1);
    put32(broken, chunkAt(0) + 124, le32(broken, chunkAt(0) + 124) ^ 1);
    readBack r = readBytes(broken);
    EXPECT_EQ(byNumber(r, 0), chunk0);
    EXPECT_EQ(byNumber(r, 1), chunk1);
    EXPECT_EQ(r.tally->records, intact.tally->records);
    EXPECT_TRUE(mentions(r, "chunk 0 is damaged")) << ::testing::PrintToString(r.notes);
    EXPECT_TRUE(mentions(r, "chunk 1 is damaged"));
  }
  {  // empty logs: the header alone, and the header with one chunk never written
    for (size_t size : {evtxHeaderBytes, evtxHeaderBytes + evtxChunkBytes}) {
      bytes empty(whole.begin(), whole.begin() + evtxHeaderBytes);
      empty.resize(size);
      readBack r = readBytes(empty);
      ASSERT_TRUE(r.tally) << size;
      EXPECT_EQ(r.tally->records, 0);
      EXPECT_EQ(r.notes, std::vector<std::string>{}) << size;
    }
  }
}

// Bad input: bounded work, a note, and the intact chunk after the bad one still read whole.
TEST(Evtx, DamageThatCostsOneChunk) {
  REQUIRE_SAMPLES(samples);
  const bytes whole = readWhole(samples + "/DE_1102_security_log_cleared.evtx");
  const auto chunk1 = byNumber(readBytes(whole), 1);
  const size_t firstRecord = chunkAt(0) + 512;
  const auto first = firstTemplate(whole);
  ASSERT_TRUE(first);
  const size_t instance = first->at;
  // Its definition follows it inline.
  ASSERT_EQ(first->definition, instance + 10);
  const size_t valueCount = first->xml + first->xmlSize;
  struct {
    std::string what;
    std::function<void(bytes&)> damage;
  } cases[] = {
      {"a file that only claims to be an event log",
       [](bytes& b) {
         for (size_t i = 8; i < chunkAt(1); ++i) b[i] = static_cast<std::byte>((i * 131) >> 3);
       }},
      {"a string table that points outside the chunk",
       [](bytes& b) {
         for (size_t i = 0; i < 64; ++i)
           put32(b, chunkAt(0) + 128 + 4 * i, 0xFFFFFF00u - static_cast<uint32_t>(i));
       }},
      {"a template that refers to itself",
       [&](bytes& b) { put32(b, instance + 6, static_cast<uint32_t>(instance - chunkAt(0))); }},
      {"a huge declared record", [&](bytes& b) { put32(b, firstRecord + 4, 0xFFFFFFF0u); }},
      // Counted in 32 bits, their descriptors' size once wrapped around to nothing, and the
      // reader asked for 8 GiB (the sanitizers' tests refuse any allocation of 2 GiB).
      {"a template instance of 2^30 values", [&](bytes& b) { put32(b, valueCount, 1u << 30); }},
      {"free space that lies outside the chunk", [](bytes& b) { put32(b, chunkAt(0) + 48, 0x7FFFFFFF); }},
  };
  for (const auto& c : cases) {
    bytes file(whole.begin(), whole.begin() + chunkAt(2));
    c.damage(file);
    readBack r = readBytes(file);
    ASSERT_TRUE(r.tally) << c.what << ": " << (r.err ? r.err->text() : "");
    EXPECT_FALSE(r.notes.empty()) << c.what;
    EXPECT_EQ(byNumber(r, 1), chunk1) << c.what;
    for (const std::string& n : r.notes) EXPECT_LE(n.size(), 300u) << c.what << ": " << n;
  }
}

// Every byte of the start of the first template's XML (the Event element's start tag, its
// attribute and the System element's start), in turn, becomes a token no reader knows: the
// XML reader's error paths are met, and under the sanitizers each must let go of what it
// had made (the library once kept an element whose start tag was not closed), while the
// next chunk still reads whole.
TEST(Evtx, AnUnknownTokenAnywhereInATemplateCostsItsChunkAlone) {
  REQUIRE_SAMPLES(samples);
  const bytes whole = readWhole(samples + "/DE_1102_security_log_cleared.evtx");
  const auto chunk1 = byNumber(readBytes(whole), 1);
  const auto first = firstTemplate(whole);
  ASSERT_TRUE(first);
  const size_t xml = first->xml;
  ASSERT_GT(first->xmlSize, 256u);
  for (size_t at = xml; at < xml + 256; ++at) {
    bytes file(whole.begin(), whole.begin() + chunkAt(2));
    file[at] = std::byte{0x7F};
    readBack r = readBytes(file);
    ASSERT_TRUE(r.tally) << at - xml;
    EXPECT_EQ(byNumber(r, 1), chunk1) << at - xml;
  }
}

// The log service leaves stale copies of live records in a chunk's unused room. A copy is the
// same event and is handed on once; a record there that the log no longer keeps is handed on,
// marked as recovered. Made from the real security log: two live records of its second chunk
// are copied into that chunk's unused room, the second with a number that no live record has.
TEST(Evtx, ARecoveredCopyOfALiveRecordIsTheSameEvent) {
  REQUIRE_SAMPLES(samples);
  const bytes whole = readWhole(samples + "/DE_1102_security_log_cleared.evtx");
  const size_t chunk = chunkAt(1), unused = chunk + le32(whole, chunk + 48);
  std::map<uint64_t, std::pair<size_t, size_t>> live;  // number: place and size
  for (size_t at = chunk + 512; at < unused; at += le32(whole, at + 4))
    live[le32(whole, at + 8)] = {at, le32(whole, at + 4)};
  ASSERT_TRUE(live.contains(100) && live.contains(101));
  const auto [copied, copiedSize] = live[100];
  const auto [renumbered, renumberedSize] = live[101];

  bytes file = whole;
  std::copy_n(whole.begin() + copied, copiedSize, file.begin() + unused);
  std::copy_n(whole.begin() + renumbered, renumberedSize, file.begin() + unused + copiedSize);
  put64(file, unused + copiedSize + 8, 5000);

  const readBack before = readBytes(whole), after = readBytes(file);
  ASSERT_TRUE(before.tally && after.tally);
  std::map<uint64_t, int> handed;
  const evtxRecord* lost = nullptr;
  for (const evtxRecord& r : after.records) {
    ++handed[r.number];
    if (r.number == 5000) lost = &r;
  }
  EXPECT_EQ(handed[100], 1);
  EXPECT_EQ(after.tally->copies, before.tally->copies + 1);
  ASSERT_NE(lost, nullptr);
  EXPECT_TRUE(lost->recovered);
  EXPECT_EQ(after.tally->records, before.tally->records + 1);
  EXPECT_EQ(after.tally->recovered, before.tally->recovered + 1);
  std::optional<eventMap> lostEvent = readRecord(*lost), itsOriginal = readEvent(byNumber(after, 1).at(101));
  ASSERT_TRUE(lostEvent && itsOriginal);
  EXPECT_EQ((*lostEvent)["Recovered"], "yes");
  lostEvent->erase("Recovered");
  EXPECT_EQ(*lostEvent, *itsOriginal);
}
