#pragma once
// The record layout of the ZIP application note that our writer and reader share.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace zip {

constexpr uint32_t localSignature = 0x04034b50;
constexpr uint32_t centralSignature = 0x02014b50;
constexpr uint32_t descriptorSignature = 0x08074b50;
constexpr uint32_t endSignature = 0x06054b50;
constexpr uint32_t end64Signature = 0x06064b50;
constexpr uint32_t locatorSignature = 0x07064b50;

constexpr size_t localSize = 30;
constexpr size_t centralSize = 46;
constexpr size_t endSize = 22;
constexpr size_t end64Size = 56;
constexpr size_t locatorSize = 20;

constexpr uint16_t zip64Field = 0x0001;
constexpr uint16_t timestampField = 0x5455;

constexpr uint16_t flagEncrypted = 1 << 0;
constexpr uint16_t flagDescriptor = 1 << 3;
constexpr uint16_t flagUTF8 = 1 << 11;

constexpr uint16_t methodStored = 0;
constexpr uint16_t methodDeflate = 8;

constexpr uint16_t versionDeflate = 20;
constexpr uint16_t versionZip64 = 45;

// The values that say "look in the zip64 field instead".
constexpr uint32_t marker32 = 0xFFFFFFFF;
constexpr uint16_t marker16 = 0xFFFF;

// Appends little-endian numbers and bytes.
struct byteWriter {
  std::vector<std::byte> bytes;
  void u8(uint8_t v);
  void u16(uint16_t v);
  void u32(uint32_t v);
  void u64(uint64_t v);
  void append(std::span<const std::byte> data);
  void append(std::string_view text);
};

// Reads little-endian numbers from bytes that came from outside. A read past the end
// yields zeros and sets `failed`, so a parser checks once after a group of reads.
struct byteReader {
  std::span<const std::byte> data;
  size_t pos = 0;
  bool failed = false;

  explicit byteReader(std::span<const std::byte> d) : data(d) {}
  uint8_t u8();
  uint16_t u16();
  uint32_t u32();
  uint64_t u64();
  std::span<const std::byte> take(size_t n);
  size_t left() const { return data.size() - pos; }
};

}  // namespace zip
