#include "access/evtx.h"

#include <libevtx.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <vector>

#include "access/libyalerror.h"
#include "base/text.h"

// The library reads from a Basic File IO handle; a memory range is all we give it, so these
// few of its functions are named here rather than through libbfio's header, which our
// copies of the library do not install.
// The helper libraries inside libevtx carry the prefix "evtx_", so that they never meet
// libfsntfs's copies of other versions (scripts/setup renames them).
#define HELPER(name) __asm__("evtx_" name)
extern "C" {
typedef intptr_t libbfio_handle_t;
int libbfio_memory_range_initialize(libbfio_handle_t** handle, libevtx_error_t** error)
    HELPER("libbfio_memory_range_initialize");
int libbfio_memory_range_set(libbfio_handle_t* handle, uint8_t* start, size_t size, libevtx_error_t** error)
    HELPER("libbfio_memory_range_set");
int libbfio_handle_free(libbfio_handle_t** handle, libevtx_error_t** error) HELPER("libbfio_handle_free");
int libevtx_file_open_file_io_handle(libevtx_file_t* file, libbfio_handle_t* handle, int flags,
                                     libevtx_error_t** error);
}

namespace {

constexpr std::array<unsigned char, 8> fileSignature = {'E', 'l', 'f', 'F', 'i', 'l', 'e', 0};
constexpr std::array<unsigned char, 8> chunkSignature = {'E', 'l', 'f', 'C', 'h', 'n', 'k', 0};

// Offsets in the file header.
constexpr size_t firstChunkAt = 8, lastChunkAt = 16, blockSizeAt = 40, chunkCountAt = 42, flagsAt = 120,
                 checksumAt = 124;
constexpr uint32_t dirtyFlag = 1;

using libraryError = libyalError<libevtx_error_t, libevtx_error_free, libevtx_error_backtrace_sprint>;

struct openedChunk {
  libbfio_handle_t* io = nullptr;
  libevtx_file_t* file = nullptr;
  ~openedChunk() {
    if (file) {
      libevtx_file_close(file, nullptr);
      libevtx_file_free(&file, nullptr);
    }
    if (io) libbfio_handle_free(&io, nullptr);
  }
};

struct recordHandle {
  libevtx_record_t* r = nullptr;
  ~recordHandle() {
    if (r) libevtx_record_free(&r, nullptr);
  }
};

void put16(std::span<std::byte> at, uint16_t v) {
  at[0] = std::byte(v & 0xFF);
  at[1] = std::byte(v >> 8);
}
void put32(std::span<std::byte> at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = std::byte((v >> (8 * i)) & 0xFF);
}
void put64(std::span<std::byte> at, uint64_t v) {
  for (int i = 0; i < 8; ++i) at[i] = std::byte((v >> (8 * i)) & 0xFF);
}
uint32_t get32(std::span<const std::byte> at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | std::to_integer<uint32_t>(at[i]);
  return v;
}
uint16_t get16(std::span<const std::byte> at) {
  return static_cast<uint16_t>(std::to_integer<uint16_t>(at[0]) | (std::to_integer<uint16_t>(at[1]) << 8));
}

bool startsWithBytes(std::span<const std::byte> bytes, std::span<const unsigned char> mark) {
  if (bytes.size() < mark.size()) return false;
  return std::memcmp(bytes.data(), mark.data(), mark.size()) == 0;
}

// A file of one chunk: the real header, told that its one chunk begins right after it. A
// chunk that the real header counts (or any chunk of a dirty log) is counted here too; a
// chunk past the count is not, so the library reports its records as recovered, as it does
// for the whole file.
class oneChunkFile {
 public:
  explicit oneChunkFile(std::span<const std::byte> header) : bytes(evtxHeaderBytes + evtxChunkBytes) {
    std::memcpy(bytes.data(), header.data(), evtxHeaderBytes);
    realCount = get16(header.subspan(chunkCountAt));
    dirty = (get32(header.subspan(flagsAt)) & dirtyFlag) != 0;
    put16(span().subspan(blockSizeAt), static_cast<uint16_t>(evtxHeaderBytes));
    put64(span().subspan(firstChunkAt), 0);
    put64(span().subspan(lastChunkAt), 0);
  }

  std::span<std::byte> chunk() { return span().subspan(evtxHeaderBytes); }

  void countChunk(int64_t index) {
    bool counted = dirty || index < realCount;
    put16(span().subspan(chunkCountAt), counted ? 1 : 0);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), flagsAt);
    put32(span().subspan(checksumAt), static_cast<uint32_t>(crc));
  }

  bool counts(int64_t index) const { return dirty || index < realCount; }

  std::span<std::byte> span() { return bytes; }

 private:
  std::vector<std::byte> bytes;
  int64_t realCount = 0;
  bool dirty = false;
};

// Recovered records come from room the log no longer uses, where the service leaves stale
// copies of records that are still live, in the same chunk or in another one before or after
// it. A live record's number and a hash of its XML are all that is kept of it; recovered
// records wait, within a bound, until the live ones they may copy have been read.
class copySieve {
 public:
  copySieve(const evtxEach& each, evtxTally& tally) : each(each), tally(tally) {}

  bool live(const evtxRecord& r) {
    keys.push_back(keyOf(r));
    ++tally.records;
    return each(r);
  }

  bool recovered(evtxRecord r) {
    heldBytes += r.xml.size();
    held.push_back(std::move(r));
    return heldBytes <= recoveredHeld || release();
  }

  // Hands on the recovered records held that copy no live record read so far, nor each other.
  bool release() {
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::set<recordKey> handed;
    bool more = true;
    for (evtxRecord& r : held) {
      recordKey key = keyOf(r);
      if (std::binary_search(keys.begin(), keys.end(), key) || handed.contains(key)) {
        ++tally.copies;
        continue;
      }
      handed.insert(key);
      ++tally.records;
      ++tally.recovered;
      if (!each(r)) {
        more = false;
        break;
      }
    }
    keys.insert(keys.end(), handed.begin(), handed.end());
    held.clear();
    heldBytes = 0;
    return more;
  }

 private:
  using recordKey = std::pair<uint64_t, size_t>;
  static recordKey keyOf(const evtxRecord& r) { return {r.number, std::hash<std::string>{}(r.xml)}; }

  const evtxEach& each;
  evtxTally& tally;
  std::vector<recordKey> keys;
  std::vector<evtxRecord> held;
  size_t heldBytes = 0;
};

std::optional<std::string> recordXml(libevtx_record_t* record, std::string& why) {
  libraryError err;
  size_t size = 0;
  if (libevtx_record_get_utf8_xml_string_size(record, &size, &err) != 1) {
    why = err.text();
    return std::nullopt;
  }
  if (size == 0 || size > evtxRecordXmlMax) {
    why = strf("its XML would be %zu bytes", size);
    return std::nullopt;
  }
  std::string xml(size, '\0');
  if (libevtx_record_get_utf8_xml_string(record, reinterpret_cast<uint8_t*>(xml.data()), size, &err) != 1) {
    why = err.text();
    return std::nullopt;
  }
  xml.resize(std::strlen(xml.c_str()));
  return xml;
}

// The records of one chunk, the kept ones first and then the recovered ones; false when the
// caller asked to stop.
bool readChunk(oneChunkFile& buffer, int64_t index, copySieve& sieve, const evtxNote& note,
               evtxTally& tally) {
  openedChunk opened;
  libraryError err;
  buffer.countChunk(index);
  auto whole = buffer.span();
  if (libbfio_memory_range_initialize(&opened.io, &err) != 1 ||
      libbfio_memory_range_set(opened.io, reinterpret_cast<uint8_t*>(whole.data()), whole.size(), &err) !=
          1 ||
      libevtx_file_initialize(&opened.file, &err) != 1) {
    note(strf("chunk %lld: %s", static_cast<long long>(index), err.text().c_str()));
    ++tally.skipped;
    return true;
  }
  if (libevtx_file_open_file_io_handle(opened.file, opened.io, LIBEVTX_OPEN_READ, &err) != 1) {
    note(strf("chunk %lld could not be read, passed over: %s", static_cast<long long>(index),
              err.text().c_str()));
    ++tally.skipped;
    return true;
  }
  // The library reads a chunk whose checksums or counts disagree all the same; the reader of
  // its events should know.
  libraryError checkErr;
  if (buffer.counts(index) && libevtx_file_is_corrupted(opened.file, &checkErr) == 1)
    note(strf(
        "chunk %lld is damaged (its checksums or counts do not agree); what it holds was read all the same",
        static_cast<long long>(index)));
  for (bool recovered : {false, true}) {
    int count = 0;
    libraryError countErr;
    int got = recovered ? libevtx_file_get_number_of_recovered_records(opened.file, &count, &countErr)
                        : libevtx_file_get_number_of_records(opened.file, &count, &countErr);
    if (got != 1) continue;
    for (int i = 0; i < count; ++i) {
      recordHandle record;
      libraryError recordErr;
      got = recovered ? libevtx_file_get_recovered_record_by_index(opened.file, i, &record.r, &recordErr)
                      : libevtx_file_get_record_by_index(opened.file, i, &record.r, &recordErr);
      std::string why;
      std::optional<std::string> xml;
      evtxRecord out{.chunk = index, .recovered = recovered || !buffer.counts(index)};
      if (got == 1) {
        libraryError idErr;
        (void)libevtx_record_get_identifier(record.r, &out.number, &idErr);
        xml = recordXml(record.r, why);
      } else {
        why = recordErr.text();
      }
      // Recovery scavenges free room, where most of what looks like a record is not one.
      if (!xml && recovered) continue;
      if (!xml) {
        note(strf("chunk %lld, record %d could not be read, passed over: %s", static_cast<long long>(index),
                  i + 1, why.c_str()));
        ++tally.skipped;
        continue;
      }
      out.xml = std::move(*xml);
      if (!(out.recovered ? sieve.recovered(std::move(out)) : sieve.live(out))) return false;
    }
  }
  return true;
}

}  // namespace

bool evtxSignature(std::span<const std::byte> head) { return startsWithBytes(head, fileSignature); }

result<std::optional<evtxTally>> readEvtx(source& in, const evtxEach& each, const evtxNote& note) {
  std::vector<std::byte> header(evtxHeaderBytes);
  readResult r = fillFrom(in, header);
  if (r.err && !atEnd(r.err)) return std::unexpected(*r.err);
  if (!evtxSignature(std::span(header).first(r.n))) return std::optional<evtxTally>();
  if (r.n < evtxHeaderBytes)
    return fail(strf("the event log file's header ends after %zu of its %zu bytes", r.n, evtxHeaderBytes));

  oneChunkFile buffer(header);
  evtxTally tally;
  copySieve sieve(each, tally);
  for (int64_t index = 0;; ++index) {
    auto chunk = buffer.chunk();
    r = fillFrom(in, chunk);
    if (r.err && !atEnd(r.err)) {
      note(strf("chunk %lld: %s; the rest of the file was not read", static_cast<long long>(index),
                r.err->text().c_str()));
      break;
    }
    if (r.n == 0) break;
    // Whatever the cut left is read; the zeros after it end the chunk's records.
    if (r.n < chunk.size()) {
      std::memset(chunk.data() + r.n, 0, chunk.size() - r.n);
      note(strf("chunk %lld ends after %zu of its %zu bytes; its records were read up to there",
                static_cast<long long>(index), r.n, chunk.size()));
    }
    // Room that the log service has set aside but never written is no damage.
    if (startsWithBytes(chunk, chunkSignature)) {
      ++tally.chunks;
      if (!readChunk(buffer, index, sieve, note, tally)) return tally;
    } else if (buffer.counts(index) &&
               std::any_of(chunk.begin(), chunk.end(), [](std::byte b) { return b != std::byte{0}; })) {
      note(
          strf("chunk %lld does not begin as a chunk of events, passed over", static_cast<long long>(index)));
      ++tally.skipped;
    }
    if (r.n < chunk.size()) break;
  }
  (void)sieve.release();
  return tally;
}
