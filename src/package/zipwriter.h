#pragma once
// A streaming ZIP writer: each entry has a local header with bit 3 set, its data (deflated,
// or stored when it is compressed already) and a data descriptor; the central directory
// and the end records follow the last entry. Nothing is ever rewritten, so the archive can
// go into a stream that cannot seek, such as the encrypted entry of the package.

#include <chrono>
#include <memory>
#include <optional>
#include <string_view>

#include "base/error.h"
#include "package/sink.h"

// Chosen by scripts/bench-compare, whose corpus is mostly Windows program files and event
// logs: ISA-L's level 3 packs it into 1.047 times the size of 7-Zip's fastest deflate (-mx1),
// level 2 into 1.052 and level 1 into 1.058 times, for 18% and 28% less processor time.
// Program files decide it; logs come out within 2% at every level.
constexpr int zipLevel = 3;
// Threads that deflate beside the caller's: the collector may keep two processors busy.
constexpr int zipThreads = 2;
// Large entries are deflated in pieces of this size, each on whichever thread is free, so
// both processors work on one big file. A piece is primed with the 32 KiB before it, so the
// joined pieces are as small as one long run: 64 MiB of program files came to 22.10 MB
// either way.
constexpr size_t zipPiece = 1 << 20;

struct zipOptions {
  int level = zipLevel;
  int threads = zipThreads;
  size_t pieceSize = zipPiece;
  // Sizes and offsets from zip64Sizes up go into zip64 fields; an entry count from
  // zip64Count up needs the zip64 end records. Tests lower them to see zip64 on small archives.
  uint64_t zip64Sizes = 0xFFFFFFFF;
  uint64_t zip64Count = 0xFFFF;
};

// The longest entry name the format can hold.
constexpr size_t zipLongestName = 0xFFFF;

// Deflating goes on beside the caller: an entry's data is taken in, hashed and handed to the
// deflating threads, and its last pieces reach the sink during later calls. Memory stays
// bounded: at most threads + 2 pieces wait in line (the writer waits for room); with the
// piece being filled and each thread's output, about 2 * threads + 3 buffers of a piece's
// size are in use at once, and only as many are kept for reuse: with each thread's ISA-L
// memory, some 10 MiB with the defaults.
class zipWriter {
 public:
  // Writes to out through a buffer of bufferedSink::bufferSize bytes, from one thread at a
  // time but not always the caller's: a deflating thread that finds the next piece done hands
  // it on itself. So out must not care which thread calls it; what it throws there is caught
  // and breaks the writer as a failed write does.
  explicit zipWriter(sink& out, zipOptions options = {});
  ~zipWriter();
  zipWriter(zipWriter&&) noexcept;
  zipWriter& operator=(zipWriter&&) noexcept;

  // Ends the entry before and starts a new one. The entry is stored (method 0) when its
  // name ends in .gz, .xz, .zst or .bz2 in any case, else deflated. A modified time in the
  // years 1980 to 2099 (local time) is recorded; any other gives the entry no time.
  // The returned sink takes the entry's data until the next createEntry or finish.
  // Unless `size` is given and its deflated form surely stays below the zip64 limit, the local
  // header carries a zip64 field and the descriptor 8-byte sizes: a streaming reader learns
  // the descriptor's form from the local header alone, before it knows how big the entry is.
  result<sink*> createEntry(std::string_view name,
                            std::optional<std::chrono::system_clock::time_point> modified = {},
                            std::optional<uint64_t> size = {});

  // Ends the last entry, waits for all of it to be deflated, writes the central directory and
  // the end records and flushes the buffer. A failed write to the sink breaks the writer:
  // that call, or a later one, returns the error, and every call after it the same.
  status finish();

 private:
  struct state;
  std::unique_ptr<state> st_;
};
