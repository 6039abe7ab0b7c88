#pragma once
// Bytes already in memory read as a source, in pieces of at most `piece` bytes, so a reader
// of streams meets the same short reads as from a file or a pipe.

#include <algorithm>
#include <cstring>
#include <span>

#include "base/source.h"

class spanSource final : public source {
 public:
  explicit spanSource(std::span<const std::byte> data, size_t piece = 1 << 20) : data(data), piece(piece) {}
  readResult read(std::span<std::byte> buf) override {
    size_t n = std::min({buf.size(), data.size() - at, piece});
    if (n > 0) std::memcpy(buf.data(), data.data() + at, n);
    at += n;
    return {n, at == data.size() ? std::optional<error>(endOfData()) : std::nullopt};
  }

 private:
  std::span<const std::byte> data;
  size_t piece;
  size_t at = 0;
};
