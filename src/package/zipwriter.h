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

// Chosen by bench/zip_bench.cpp: level 1 deflates logs to 18% of their size at 230 MB/s,
// level 3 to 15% at 160 MB/s, level 6 to 12% at 65 MB/s; program files come out the same
// within 4%. On a machine in trouble the processor time counts more than the package's size.
constexpr int zipLevel = 1;

struct zipOptions {
  int level = zipLevel;
  // Sizes and offsets from zip64Sizes up go into zip64 fields; an entry count from
  // zip64Count up needs the zip64 end records. Tests lower them to see zip64 on small archives.
  uint64_t zip64Sizes = 0xFFFFFFFF;
  uint64_t zip64Count = 0xFFFF;
};

// The longest entry name the format can hold.
constexpr size_t zipLongestName = 0xFFFF;

class zipWriter {
 public:
  // Writes to out through a buffer of bufferedSink::bufferSize bytes.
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

  // Ends the last entry, writes the central directory and the end records and flushes the
  // buffer. A failed write to the sink breaks the writer: every later call returns that error.
  status finish();

 private:
  struct state;
  std::unique_ptr<state> st_;
};
