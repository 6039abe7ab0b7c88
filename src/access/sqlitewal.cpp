#include "access/sqlitewal.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>

#include "base/text.h"

namespace {

constexpr uint32_t magicLittle = 0x377f0682, magicBig = 0x377f0683, logVersion = 3007000;
constexpr size_t logHeaderBytes = 32, frameHeaderBytes = 24;
// The database header: its page size at 16, and at 18 and 19 the format versions, 2 for a
// database that keeps a log (SQLite then looks for the log, which memory has not).
constexpr size_t pageSizeAt = 16, writeVersionAt = 18, readVersionAt = 19, databaseHeaderBytes = 100;
constexpr char databaseMagic[] = "SQLite format 3";
// 1 GiB of pages: a history past that is no browser's.
constexpr uint64_t imageLargest = uint64_t{1} << 30;

uint32_t bigEndian(std::span<const std::byte> b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | uint32_t(b[at + 3]);
}

uint32_t littleEndian(std::span<const std::byte> b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The log's running checksum: pairs of 32-bit words, in the byte order the magic names.
struct checksum {
  uint32_t s0 = 0, s1 = 0;
  bool big = false;
  void add(std::span<const std::byte> data) {
    for (size_t i = 0; i + 8 <= data.size(); i += 8) {
      uint32_t x0 = big ? bigEndian(data, i) : littleEndian(data, i);
      uint32_t x1 = big ? bigEndian(data, i + 4) : littleEndian(data, i + 4);
      s0 += x0 + s1;
      s1 += x1 + s0;
    }
  }
  bool is(std::span<const std::byte> b, size_t at) const {
    return bigEndian(b, at) == s0 && bigEndian(b, at + 4) == s1;
  }
};

// The page size a database header gives (1 stands for 65536); 0 when there is none.
uint32_t databasePageSize(std::span<const std::byte> database) {
  if (database.size() < databaseHeaderBytes || std::memcmp(database.data(), databaseMagic, 16) != 0) return 0;
  uint32_t size = uint32_t(database[pageSizeAt]) << 8 | uint32_t(database[pageSizeAt + 1]);
  return size == 1 ? 65536 : size;
}

bool validPageSize(uint32_t size) { return size >= 512 && size <= 65536 && (size & (size - 1)) == 0; }

void markWithoutLog(std::vector<std::byte>& image) {
  if (image.size() < databaseHeaderBytes || std::memcmp(image.data(), databaseMagic, 16) != 0) return;
  if (image[writeVersionAt] == std::byte{2}) image[writeVersionAt] = std::byte{1};
  if (image[readVersionAt] == std::byte{2}) image[readVersionAt] = std::byte{1};
}

}  // namespace

sqliteImage sqliteWithLog(std::vector<std::byte> database, std::span<const std::byte> log) {
  sqliteImage out;
  const uint64_t mainBytes = database.size();
  const uint32_t mainPageSize = databasePageSize(database);
  // The log's pages go straight into the main file's buffer: a history of hundreds of MiB is
  // held once.
  out.bytes = std::move(database);
  // A log only ever begins to be written with its header whole; less is an empty log.
  if (log.size() >= logHeaderBytes) {
    uint32_t magic = bigEndian(log, 0), pageSize = bigEndian(log, 8);
    checksum sum;
    sum.big = magic == magicBig;
    sum.add(log.first(24));
    if ((magic != magicLittle && magic != magicBig) || bigEndian(log, 4) != logVersion)
      out.notes.push_back("the write-ahead log is not SQLite's; the database was read without it");
    else if (!validPageSize(pageSize) || (mainPageSize != 0 && mainPageSize != pageSize))
      out.notes.push_back(
          strf("the write-ahead log's pages of %u bytes do not fit the database; it was read without it",
               pageSize));
    else if (!sum.is(log, 24))
      out.notes.push_back(
          "the write-ahead log's header fails its checksum; the database was read without it");
    else {
      // Frames wait until a commit frame ends their transaction; the last page written wins.
      std::map<uint32_t, size_t> pending;
      size_t frames = 0, at = logHeaderBytes;
      const size_t frameBytes = frameHeaderBytes + pageSize;
      for (; at + frameBytes <= log.size(); at += frameBytes) {
        uint32_t page = bigEndian(log, at), pagesAfter = bigEndian(log, at + 4);
        // Salts of another generation mean the log was restarted and this is old content.
        if (bigEndian(log, at + 8) != bigEndian(log, 16) || bigEndian(log, at + 12) != bigEndian(log, 20))
          break;
        sum.add(log.subspan(at, 8));
        sum.add(log.subspan(at + frameHeaderBytes, pageSize));
        if (!sum.is(log, at + 16) || page == 0) break;
        pending[page] = at + frameHeaderBytes;
        ++frames;
        if (pagesAfter == 0) continue;
        // Every page of a real database is in the main file or in the log.
        if (uint64_t{pagesAfter} * pageSize > std::min<uint64_t>(imageLargest, mainBytes + log.size())) {
          out.notes.push_back(
              strf("the write-ahead log gives the database %u pages, more than its files hold; its later "
                   "frames were left out",
                   pagesAfter));
          pending.clear();
          break;
        }
        out.bytes.resize(size_t{pagesAfter} * pageSize);
        for (auto [number, from] : pending)
          if (number <= pagesAfter)
            std::memcpy(out.bytes.data() + size_t{number - 1} * pageSize, log.data() + from, pageSize);
        out.framesApplied += frames;
        frames = 0;
        pending.clear();
      }
      if (!pending.empty())
        out.notes.push_back(strf(
            "%zu pages of a transaction that the log does not show committed were left out", pending.size()));
    }
  }
  markWithoutLog(out.bytes);
  return out;
}
