#include "access/hivelog.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>

#include "base/bytereader.h"

namespace {

constexpr size_t primarySequenceAt = 4, secondarySequenceAt = 8, fileTypeAt = 28, binsSizeAt = 40,
                 checksumAt = 508;
constexpr uint32_t newLogType = 6, oldLogTypes[] = {1, 2};
constexpr size_t entryHeaderBytes = 40, entryAlign = 512;
// A log holds at most a hive's worth of pages; an entry that counts more references is damage.
constexpr uint32_t pageReferencesMax = hiveBytesMax / hivePageBytes;

uint32_t read32(std::span<const std::byte> at) {
  byteReader r(at);
  return r.u32();
}

void write32(std::span<std::byte> at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = std::byte((v >> (8 * i)) & 0xFF);
}

bool hasSignature(std::span<const std::byte> bytes, const char (&mark)[5]) {
  return bytes.size() >= 4 && std::memcmp(bytes.data(), mark, 4) == 0;
}

bool validBaseBlock(std::span<const std::byte> bytes) {
  return bytes.size() >= hiveLogHeaderBytes && hasSignature(bytes, "regf") &&
         hiveChecksum(bytes) == read32(bytes.subspan(checksumAt));
}

struct pageReference {
  uint32_t offset = 0, size = 0;
};

struct logEntry {
  uint32_t sequence = 0, binsSize = 0;
  std::vector<pageReference> pages;
  std::span<const std::byte> data;  // the pages, one after another in the order of `pages`
  int log = 0;
};

std::string logName(int log) { return ".LOG" + std::to_string(log + 1); }

// The entry at the start of `bytes`, or a note that says why it is not one. Pages are checked
// against the entry and against each other here, so an entry is applied whole or not at all.
std::string readEntry(std::span<const std::byte> bytes, uint64_t limit, logEntry& out) {
  byteReader r(bytes);
  r.skip(4);
  uint32_t size = r.u32();
  r.skip(4);  // flags
  out.sequence = r.u32();
  out.binsSize = r.u32();
  uint32_t count = r.u32();
  uint64_t hash1 = r.u64(), hash2 = r.u64();
  if (size < entryHeaderBytes || size % entryAlign != 0 || size > bytes.size())
    return "its size " + std::to_string(size) + " lies beyond the log or is not a multiple of 512";
  auto entry = bytes.first(size);
  if (marvin32(entry.subspan(entryHeaderBytes)) != hash1 || marvin32(entry.first(32)) != hash2)
    return "its hash is wrong";
  if (out.binsSize % hivePageBytes != 0 || out.binsSize == 0 || out.binsSize > limit - hiveBaseBlockBytes)
    return "its hive size " + std::to_string(out.binsSize) + " is not whole pages or past the bound";
  if (count > pageReferencesMax || entryHeaderBytes + uint64_t{count} * 8 > size)
    return "it counts more page references than it holds";
  uint64_t pagesBytes = 0;
  out.pages.clear();
  for (uint32_t i = 0; i < count; ++i) {
    pageReference p{r.u32(), r.u32()};
    if (p.offset % hivePageBytes != 0 || p.size % hivePageBytes != 0 || p.size == 0 ||
        uint64_t{p.offset} + p.size > out.binsSize)
      return "a page reference (" + std::to_string(p.offset) + ", " + std::to_string(p.size) +
             ") is not whole pages or lies past the hive";
    pagesBytes += p.size;
    out.pages.push_back(p);
  }
  size_t pagesAt = entryHeaderBytes + size_t{count} * 8;
  if (pagesAt + pagesBytes > size) return "its pages run past its end";
  auto sorted = out.pages;
  std::sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.offset < b.offset; });
  for (size_t i = 1; i < sorted.size(); ++i)
    if (uint64_t{sorted[i - 1].offset} + sorted[i - 1].size > sorted[i].offset) return "its pages overlap";
  out.data = entry.subspan(pagesAt, pagesBytes);
  return {};
}

// The entries of one log that follow each other, from its first on.
void readLog(std::span<const std::byte> log, int index, uint64_t limit, std::vector<logEntry>& entries,
             std::vector<std::string>& notes) {
  if (log.empty()) return;
  if (!validBaseBlock(log)) {
    notes.push_back(logName(index) + " does not begin with a valid base block; it is not used");
    return;
  }
  uint32_t type = read32(log.subspan(fileTypeAt));
  if (std::find(std::begin(oldLogTypes), std::end(oldLogTypes), type) != std::end(oldLogTypes)) {
    notes.push_back(logName(index) + " is in the format of Windows XP to 8, which is not applied");
    return;
  }
  if (type != newLogType) {
    notes.push_back(logName(index) + " is of unknown file type " + std::to_string(type) + "; it is not used");
    return;
  }
  size_t at = hiveLogHeaderBytes;
  bool first = true;
  uint32_t expected = 0;
  // Past the last entry Windows wrote lies what an earlier round left: it ends the log quietly.
  while (at + entryHeaderBytes <= log.size() && hasSignature(log.subspan(at), "HvLE")) {
    logEntry e;
    e.log = index;
    std::string wrong = readEntry(log.subspan(at), limit, e);
    if (!wrong.empty()) {
      notes.push_back(logName(index) + ": the entry at offset " + std::to_string(at) +
                      " is not applied: " + wrong);
      return;
    }
    if (!first && e.sequence != expected) return;
    first = false;
    expected = e.sequence + 1;
    at += read32(log.subspan(at + 4));
    entries.push_back(std::move(e));
  }
}

}  // namespace

uint32_t hiveChecksum(std::span<const std::byte> baseBlock) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 4 <= checksumAt && i + 4 <= baseBlock.size(); i += 4)
    sum ^= read32(baseBlock.subspan(i));
  if (sum == 0xFFFFFFFF) return 0xFFFFFFFE;
  if (sum == 0) return 1;
  return sum;
}

uint64_t marvin32(std::span<const std::byte> data, uint64_t seed) {
  uint32_t lo = static_cast<uint32_t>(seed), hi = static_cast<uint32_t>(seed >> 32);
  auto mix = [&] {
    hi ^= lo;
    lo = std::rotl(lo, 20) + hi;
    hi = std::rotl(hi, 9) ^ lo;
    lo = std::rotl(lo, 27) + hi;
    hi = std::rotl(hi, 19);
  };
  size_t whole = data.size() / 4 * 4;
  for (size_t i = 0; i < whole; i += 4) {
    lo += read32(data.subspan(i));
    mix();
  }
  uint32_t last = 0x80;
  for (size_t i = data.size(); i-- > whole;) last = (last << 8) | std::to_integer<uint32_t>(data[i]);
  lo += last;
  mix();
  mix();
  return (uint64_t{hi} << 32) | lo;
}

hiveRecovery applyHiveLogs(std::vector<std::byte>& hive, std::span<const std::vector<std::byte>> logs,
                           uint64_t limit) {
  hiveRecovery out;
  limit = std::min(limit, hiveBytesMax);
  if (hive.size() < hiveBaseBlockBytes || !hasSignature(hive, "regf")) {
    out.notes.push_back("the hive does not begin with a base block; no log is applied");
    return out;
  }
  std::span<std::byte> base(hive.data(), hiveBaseBlockBytes);
  uint32_t primary = read32(base.subspan(primarySequenceAt)),
           secondary = read32(base.subspan(secondarySequenceAt));
  bool checksumRight = hiveChecksum(base) == read32(base.subspan(checksumAt));
  out.sequence = primary;
  out.dirty = primary != secondary || !checksumRight;
  if (!out.dirty) return out;

  std::vector<logEntry> entries;
  for (size_t i = 0; i < logs.size() && i < 2; ++i)
    readLog(logs[i], static_cast<int>(i), limit, entries, out.notes);
  std::stable_sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.sequence < b.sequence; });

  // The hive holds everything before its secondary sequence number; what follows must come
  // one after another, wherever each was written.
  const logEntry* last = nullptr;
  for (const auto& e : entries) {
    if (e.sequence < secondary) continue;
    if (last && e.sequence == last->sequence) continue;  // the same write kept in both logs
    if (last && e.sequence != last->sequence + 1) {
      out.notes.push_back("the logs skip from sequence " + std::to_string(last->sequence) + " to " +
                          std::to_string(e.sequence) + "; what follows is not applied");
      break;
    }
    hive.resize(hiveBaseBlockBytes + e.binsSize);
    size_t from = 0;
    for (const auto& p : e.pages) {
      std::memcpy(hive.data() + hiveBaseBlockBytes + p.offset, e.data.data() + from, p.size);
      from += p.size;
    }
    last = &e;
    ++out.applied;
  }
  if (!last) {
    out.notes.push_back(entries.empty()
                            ? "the hive is dirty but no log holds an entry to apply"
                            : "no log entry continues this hive (all are older than its sequence " +
                                  std::to_string(secondary) + ")");
    return out;
  }
  base = std::span<std::byte>(hive.data(), hiveBaseBlockBytes);
  out.sequence = last->sequence;
  write32(base.subspan(primarySequenceAt), last->sequence);
  write32(base.subspan(secondarySequenceAt), last->sequence);
  write32(base.subspan(binsSizeAt), last->binsSize);
  write32(base.subspan(checksumAt), hiveChecksum(base));
  return out;
}
