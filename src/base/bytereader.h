#pragma once
// Reads little-endian numbers from bytes that came from outside: a file the examined machine
// holds, a package somebody else made. Nothing here can read past the bytes it was given.

#include <cstddef>
#include <cstdint>
#include <span>

// A read past the end yields zeros and sets `failed` for good, so a parser reads a whole
// record and checks once at its end. After a failure `pos` stands at the end.
struct byteReader {
  std::span<const std::byte> data;
  size_t pos = 0;
  bool failed = false;

  explicit byteReader(std::span<const std::byte> d) : data(d) {}
  uint8_t u8();
  uint16_t u16();
  uint32_t u32();
  uint64_t u64();
  // The next n bytes, or nothing when fewer are left.
  std::span<const std::byte> take(size_t n);
  void skip(size_t n) { (void)take(n); }
  size_t left() const { return pos < data.size() ? data.size() - pos : 0; }
};
