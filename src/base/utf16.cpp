#include "base/utf16.h"

#include "base/text.h"

static void appendUTF8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

static bool isHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
static bool isLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

std::string narrow(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t u = text[i];
    if (isHigh(u) && i + 1 < text.size() && isLow(text[i + 1])) {
      appendUTF8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
      ++i;
    } else if (isHigh(u) || isLow(u)) {
      appendUTF8(out, 0xFFFD);
    } else {
      appendUTF8(out, u);
    }
  }
  return out;
}

// The UTF-16 little-endian units of the bytes up to the first zero unit.
static std::u16string unitsUntilZero(std::span<const std::byte> bytes) {
  std::u16string units;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char16_t u = static_cast<char16_t>(std::to_integer<unsigned>(bytes[i]) |
                                       (std::to_integer<unsigned>(bytes[i + 1]) << 8));
    if (u == 0) break;
    units += u;
  }
  return units;
}

std::string wide(std::span<const std::byte> bytes) { return narrow(unitsUntilZero(bytes)); }

std::vector<std::string> wideList(std::span<const std::byte> bytes) {
  std::vector<std::string> list;
  size_t offset = 0;
  while (bytes.size() - offset >= 2) {
    std::u16string units = unitsUntilZero(bytes.subspan(offset));
    if (units.empty()) break;
    list.push_back(narrow(units));
    offset += 2 * units.size() + 2;
    if (offset > bytes.size()) break;
  }
  return list;
}

// Reads one code point of valid UTF-8 at `at` and moves `at` past it.
static char32_t nextCodePoint(std::string_view valid, size_t& at) {
  auto b = [&](size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(valid[at + k])); };
  char32_t lead = b(0);
  size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) c = (c << 6) | (b(k) & 0x3F);
  at += length;
  return c;
}

std::u16string u16(std::string_view text) {
  // Made valid first, as every text of the program, so the decoding below needs no checks.
  std::string valid = validUTF8(text);
  std::u16string out;
  out.reserve(valid.size());
  for (size_t at = 0; at < valid.size();) {
    char32_t c = nextCodePoint(valid, at);
    if (c == 0) continue;
    if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}
