#pragma once
// Byte fixtures for the decoding tests: UTF-16LE from a u"" literal, or listed bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

inline std::vector<std::byte> le16(std::u16string_view units) {
  std::vector<std::byte> out;
  for (char16_t u : units) {
    out.push_back(std::byte(u & 0xFF));
    out.push_back(std::byte(u >> 8));
  }
  return out;
}

inline std::vector<std::byte> bytes(std::initializer_list<int> values) {
  std::vector<std::byte> out;
  for (int v : values) out.push_back(std::byte(v));
  return out;
}

// A damaged copy of a file: its first n bytes, or a little-endian number written over it.
inline std::vector<std::byte> cut(std::vector<std::byte> b, size_t n) {
  b.resize(std::min(n, b.size()));
  return b;
}

template <class Number>
void putAt(std::vector<std::byte>& b, size_t at, Number v) {
  for (size_t i = 0; i < sizeof v; ++i) b[at + i] = std::byte((uint64_t(v) >> (8 * i)) & 0xFF);
}

template <class Number>
std::vector<std::byte> withAt(std::vector<std::byte> b, size_t at, Number v) {
  putAt(b, at, v);
  return b;
}
