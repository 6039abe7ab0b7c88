#include "access/evtx.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/spansource.h"
#include "base/text.h"
#include "collectors/logs/eventread.h"
#include "kit/scratch.h"
#include "kit/ziptest.h"

namespace {

// Real logs of attack techniques; read where they lie, never copied into the project.
const std::string samples = "/work/shared/evtx-samples";
const std::string reference = std::string(QUILLMOR_TEST_DATA) + "/evtx-reference.py";

#define SKIP_WITHOUT_SAMPLES()                 \
  if (!std::filesystem::is_directory(samples)) \
  GTEST_SKIP() << samples << " is missing: the tests against real event log files need it"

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
  SKIP_WITHOUT_SAMPLES();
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
