#include "base/bytereader.h"

namespace {
uint64_t littleEndian(std::span<const std::byte> bytes) {
  uint64_t v = 0;
  for (size_t i = bytes.size(); i-- > 0;) v = v << 8 | static_cast<uint8_t>(bytes[i]);
  return v;
}
}  // namespace

std::span<const std::byte> byteReader::take(size_t n) {
  // A parser may set pos past the end by itself (an offset the file gave): no bytes lie there.
  if (failed || pos > data.size() || n > data.size() - pos) {
    failed = true;
    pos = data.size();
    return {};
  }
  auto piece = data.subspan(pos, n);
  pos += n;
  return piece;
}

uint8_t byteReader::u8() { return static_cast<uint8_t>(littleEndian(take(1))); }
uint16_t byteReader::u16() { return static_cast<uint16_t>(littleEndian(take(2))); }
uint32_t byteReader::u32() { return static_cast<uint32_t>(littleEndian(take(4))); }
uint64_t byteReader::u64() { return littleEndian(take(8)); }
