#pragma once
// A byte source read in pieces: an open file, a pipe, a test's stand-in.

#include <cstddef>
#include <optional>
#include <span>

#include "base/error.h"

struct readResult {
  size_t n = 0;              // bytes placed in the buffer
  std::optional<error> err;  // the source's error; endOfData() at the end
};

class source {
 public:
  virtual ~source() = default;
  // Reads at most buf.size() bytes. Bytes and an error may come together.
  virtual readResult read(std::span<std::byte> buf) = 0;
};

// Reads until the buffer is full or the source ends: the count read and the source's error
// (endOfData() when it ended first).
inline readResult fillFrom(source& in, std::span<std::byte> buf) {
  size_t got = 0;
  while (got < buf.size()) {
    readResult r = in.read(buf.subspan(got));
    got += r.n;
    if (r.err) return {got, r.err};
    if (r.n == 0) return {got, endOfData()};
  }
  return {got, std::nullopt};
}
