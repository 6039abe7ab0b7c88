#pragma once
// Byte fixtures for the decoding tests: UTF-16LE from a u"" literal, or listed bytes.

#include <cstddef>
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
