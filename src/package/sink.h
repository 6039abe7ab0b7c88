#pragma once
// Where written bytes go: an encrypted stream, a file, a test's memory.

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "base/error.h"

class sink {
 public:
  virtual ~sink() = default;
  // Writes all of data or fails.
  virtual status write(std::span<const std::byte> data) = 0;
};

// Collects everything in memory.
class memorySink : public sink {
 public:
  status write(std::span<const std::byte> data) override;
  std::vector<std::byte> data;
};

// Gathers small writes into pieces of bufferSize bytes before they reach the next sink;
// a write that finds the buffer empty and is at least as large goes straight through.
class bufferedSink : public sink {
 public:
  static constexpr size_t bufferSize = 4096;
  explicit bufferedSink(sink& next) : next_(next) {}
  status write(std::span<const std::byte> data) override;
  // Hands on what is buffered.
  status flush();

 private:
  sink& next_;
  std::array<std::byte, bufferSize> buf_;
  size_t used_ = 0;
};
