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
