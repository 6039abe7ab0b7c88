#pragma once
// Byte fixtures of trace data: FILETIMEs and registry values as the traces step meets them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "win/regdata.h"

// 2024-01-31T14:25:02Z and 2023-06-01T08:00:00Z as Windows counts them.
inline constexpr uint64_t jan2024 = 133511847020000000ULL;
inline constexpr uint64_t jun2023 = 133300800000000000ULL;

inline void putLE(std::vector<std::byte>& out, uint64_t v, size_t width) {
  for (size_t i = 0; i < width; ++i) out.push_back(std::byte((v >> (8 * i)) & 0xFF));
}

inline std::vector<std::byte> le64(uint64_t v) {
  std::vector<std::byte> out;
  putLE(out, v, 8);
  return out;
}

// A UserAssist Count value of Windows 7 and later: 72 bytes, the run count at 4, the last
// run at 60.
inline std::vector<std::byte> userAssistData(uint32_t count, uint64_t lastRun, size_t size = 72) {
  std::vector<std::byte> out;
  putLE(out, 0, 4);
  putLE(out, count, 4);
  while (out.size() < 60) out.push_back(std::byte{0xAB});
  putLE(out, lastRun, 8);
  out.resize(size, std::byte{0});
  return out;
}

inline regValue rawValue(const std::string& name, uint32_t kind, std::vector<std::byte> data) {
  regValue v;
  v.name = name;
  v.kind = kind;
  v.raw = std::move(data);
  return v;
}
