#pragma once
// Reading at any offset: what a ZIP reader needs of a file, and what a file-system reader
// needs of a volume.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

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

// A file opened for reading and owned by its reader: an image of a volume, a collected $MFT.
result<std::unique_ptr<randomAccess>> openFileAccess(const std::string& path);

// Gives reads at any offset and of any length over a device that takes only whole sectors
// at sector offsets (a volume handle on Windows). Keeps the last block it read, because a
// file-system reader asks for many small pieces of the same place.
class sectorAccess : public randomAccess {
 public:
  sectorAccess(std::unique_ptr<randomAccess> device, uint32_t sector, int64_t size);
  result<size_t> readAt(int64_t offset, std::span<std::byte> buf) override;
  result<int64_t> size() override { return size_; }

 private:
  result<size_t> fill(int64_t blockStart);

  std::unique_ptr<randomAccess> device_;
  uint32_t sector_;
  int64_t size_;
  std::vector<std::byte> block_;
  int64_t blockStart_ = -1;
  size_t blockFill_ = 0;
};
