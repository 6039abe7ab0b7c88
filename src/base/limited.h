#pragma once
// A byte buffer that stops growing at `max`: a program's output is kept up to a size, and
// the program never notices, because every write is taken whole.

#include <cstddef>
#include <span>
#include <vector>

class limited {
 public:
  explicit limited(size_t max) : max(max) {}

  const size_t max;

  // Keeps the part of `data` that fits below max and drops the rest. Always reports all of
  // `data` as written, so a full buffer never blocks or fails the writer.
  size_t Write(std::span<const std::byte> data);

  std::span<const std::byte> bytes() const { return buf; }
  size_t size() const { return buf.size(); }
  bool empty() const { return buf.empty(); }
  // Hands over the content and leaves the buffer empty.
  std::vector<std::byte> take();

 private:
  std::vector<std::byte> buf;
};
