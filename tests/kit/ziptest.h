#pragma once
// Archives made and read in memory, shared by the ZIP writer and reader tests.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "package/sink.h"
#include "package/zipreader.h"
#include "package/zipwriter.h"

using timePoint = std::chrono::system_clock::time_point;

struct testEntry {
  std::string name;
  std::string data;
  std::optional<timePoint> modified;
};

inline std::span<const std::byte> asBytes(std::string_view s) {
  return std::as_bytes(std::span(s.data(), s.size()));
}

// Bytes that deflate cannot shrink.
inline std::string noise(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(random());
  return s;
}

// Text that deflate shrinks well, like a log.
inline std::string logText(size_t n) {
  std::string s;
  for (int i = 0; s.size() < n; ++i)
    s += "2024-05-01 09:30:" + std::to_string(i % 60) + " INFO request " + std::to_string(i * 7919 % 10007) +
         " served in " + std::to_string(i % 97) + " ms\n";
  s.resize(n);
  return s;
}

inline std::vector<std::byte> writeArchive(const std::vector<testEntry>& entries, zipOptions options = {}) {
  memorySink out;
  zipWriter w(out, options);
  for (const auto& e : entries) {
    // The size is known here, as the bundle knows it for data from memory.
    auto entry = w.createEntry(e.name, e.modified, e.data.size());
    EXPECT_TRUE(entry.has_value()) << e.name;
    if (!entry) return {};
    // In uneven pieces, so that the writer's buffers see every kind of boundary.
    std::string_view rest = e.data;
    for (size_t piece = 1; !rest.empty(); piece = piece * 3 + 1) {
      size_t n = std::min(piece, rest.size());
      EXPECT_TRUE((*entry)->write(asBytes(rest.substr(0, n))).has_value());
      rest.remove_prefix(n);
    }
  }
  EXPECT_TRUE(w.finish().has_value());
  return std::move(out.data);
}

// Everything the entry yields, in pieces of the given size; the error if it ends in one.
inline result<std::string> readEntry(const zipReader& reader, size_t index, size_t piece = 4096) {
  auto src = reader.openEntry(index);
  if (!src) return std::unexpected(src.error());
  std::string out;
  std::vector<std::byte> buf(piece);
  for (;;) {
    readResult r = (*src)->read(buf);
    out.append(reinterpret_cast<const char*>(buf.data()), r.n);
    if (atEnd(r.err)) return out;
    if (r.err) return std::unexpected(*r.err);
  }
}

inline uint32_t le32(const std::vector<std::byte>& b, size_t at) {
  uint32_t v = 0;
  for (size_t i = 4; i-- > 0;) v = v << 8 | static_cast<uint8_t>(b.at(at + i));
  return v;
}

inline uint16_t le16(const std::vector<std::byte>& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b.at(at)) | static_cast<uint8_t>(b.at(at + 1)) << 8);
}

inline void put16(std::vector<std::byte>& a, size_t at, uint16_t v) {
  a.at(at) = std::byte(v & 0xFF);
  a.at(at + 1) = std::byte(v >> 8);
}

inline void put32(std::vector<std::byte>& a, size_t at, uint32_t v) {
  put16(a, at, v & 0xFFFF);
  put16(a, at + 2, v >> 16);
}

inline void put64(std::vector<std::byte>& a, size_t at, uint64_t v) {
  put32(a, at, v & 0xFFFFFFFF);
  put32(a, at + 4, v >> 32);
}

inline timePoint at(std::chrono::year_month_day day, std::chrono::seconds time) {
  return std::chrono::sys_days(day) + time;
}
