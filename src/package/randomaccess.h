#pragma once
// Reading at any offset: what a ZIP reader needs of a file.

#include <cstdint>
#include <span>

#include "base/error.h"

class osFile;

class randomAccess {
 public:
  virtual ~randomAccess() = default;
  // Reads up to buf.size() bytes at offset; fewer only where the data ends, 0 past the end.
  virtual result<size_t> readAt(int64_t offset, std::span<std::byte> buf) = 0;
  virtual result<int64_t> size() = 0;
};

// Bytes in memory, for tests and the fuzzer.
class memoryAccess : public randomAccess {
 public:
  explicit memoryAccess(std::span<const std::byte> data) : data_(data) {}
  result<size_t> readAt(int64_t offset, std::span<std::byte> buf) override;
  result<int64_t> size() override { return static_cast<int64_t>(data_.size()); }

 private:
  std::span<const std::byte> data_;
};

// An open file; it moves the file's position.
class fileAccess : public randomAccess {
 public:
  explicit fileAccess(osFile& file) : file_(file) {}
  result<size_t> readAt(int64_t offset, std::span<std::byte> buf) override;
  result<int64_t> size() override;

 private:
  osFile& file_;
};
