#include "base/sidtext.h"

#include "base/bytereader.h"

std::optional<std::string> sidText(std::span<const std::byte> bytes) {
  byteReader in(bytes);
  uint8_t revision = in.u8();
  uint8_t count = in.u8();
  if (in.failed || revision != 1 || count > 15 || bytes.size() != 8 + 4 * size_t{count}) return std::nullopt;
  // The authority is the one big-endian field.
  uint64_t authority = 0;
  for (int i = 0; i < 6; ++i) authority = (authority << 8) | in.u8();
  std::string text = "S-1-";
  text += std::to_string(authority);
  for (int i = 0; i < count; ++i) {
    text += '-';
    text += std::to_string(in.u32());
  }
  return text;
}
