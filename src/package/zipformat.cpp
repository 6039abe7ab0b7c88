#include "package/zipformat.h"

namespace zip {

void byteWriter::u8(uint8_t v) { bytes.push_back(static_cast<std::byte>(v)); }

void byteWriter::u16(uint16_t v) {
  for (int i = 0; i < 2; ++i) bytes.push_back(static_cast<std::byte>(v >> (8 * i)));
}

void byteWriter::u32(uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::byte>(v >> (8 * i)));
}

void byteWriter::u64(uint64_t v) {
  for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::byte>(v >> (8 * i)));
}

void byteWriter::append(std::span<const std::byte> data) {
  bytes.insert(bytes.end(), data.begin(), data.end());
}

void byteWriter::append(std::string_view text) {
  for (char c : text) bytes.push_back(static_cast<std::byte>(c));
}

std::span<const std::byte> byteReader::take(size_t n) {
  if (failed || n > left()) {
    failed = true;
    pos = data.size();
    return {};
  }
  auto piece = data.subspan(pos, n);
  pos += n;
  return piece;
}

static uint64_t littleEndian(std::span<const std::byte> bytes) {
  uint64_t v = 0;
  for (size_t i = bytes.size(); i-- > 0;) v = v << 8 | static_cast<uint8_t>(bytes[i]);
  return v;
}

uint8_t byteReader::u8() { return static_cast<uint8_t>(littleEndian(take(1))); }
uint16_t byteReader::u16() { return static_cast<uint16_t>(littleEndian(take(2))); }
uint32_t byteReader::u32() { return static_cast<uint32_t>(littleEndian(take(4))); }
uint64_t byteReader::u64() { return littleEndian(take(8)); }

}  // namespace zip
