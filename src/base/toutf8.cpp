#include "base/toutf8.h"

#include <string_view>

#include "base/text.h"
#include "base/utf16.h"

static bool startsWithMark(std::span<const std::byte> b) {
  return b.size() >= 2 && b[0] == std::byte{0xFF} && b[1] == std::byte{0xFE};
}

bool looksUTF16(std::span<const std::byte> b) {
  return startsWithMark(b) || (b.size() >= 4 && b[1] == std::byte{0} && b[3] == std::byte{0});
}

std::string toUTF8(std::span<const std::byte> bytes) {
  if (!looksUTF16(bytes))
    return validUTF8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (size_t i = startsWithMark(bytes) ? 2 : 0; i + 1 < bytes.size(); i += 2) {
    auto unit = static_cast<char16_t>(std::to_integer<unsigned>(bytes[i]) |
                                      std::to_integer<unsigned>(bytes[i + 1]) << 8);
    // Each unit stands alone: a pair of surrogate halves is not joined into one character.
    units += unit >= 0xD800 && unit <= 0xDFFF ? u'\uFFFD' : unit;
  }
  return narrow(units);
}
