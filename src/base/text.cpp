#include "base/text.h"

#include <cstdio>
#include <vector>

std::string vstrf(const char* format, va_list args) {
  va_list again;
  va_copy(again, args);
  char small[256];
  int n = std::vsnprintf(small, sizeof small, format, args);
  if (n < 0) {
    va_end(again);
    return {};
  }
  if (static_cast<size_t>(n) < sizeof small) {
    va_end(again);
    return std::string(small, static_cast<size_t>(n));
  }
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), format, again);
  va_end(again);
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string strf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = vstrf(format, args);
  va_end(args);
  return out;
}

size_t utf8Sequence(std::string_view s) {
  if (s.empty()) return 0;
  auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = b(0);
  if (c < 0x80) return 1;
  size_t need;
  unsigned lowest, highest = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    need = 2;
    lowest = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 3;
    lowest = c == 0xE0 ? 0xA0 : 0x80;
    if (c == 0xED) highest = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 4;
    lowest = c == 0xF0 ? 0x90 : 0x80;
    if (c == 0xF4) highest = 0x8F;
  } else {
    return 0;
  }
  if (s.size() < need) return 0;
  if (b(1) < lowest || b(1) > highest) return 0;
  for (size_t i = 2; i < need; ++i)
    if (b(i) < 0x80 || b(i) > 0xBF) return 0;
  return need;
}

std::string validUTF8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool inBad = false;
  for (size_t i = 0; i < text.size();) {
    size_t n = utf8Sequence(text.substr(i));
    if (n == 0) {
      if (!inBad) out += '?';
      inBad = true;
      ++i;
      continue;
    }
    inBad = false;
    out.append(text, i, n);
    i += n;
  }
  return out;
}

size_t codePoints(std::string_view text) {
  size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::string shortText(std::string_view text, size_t n) {
  std::string valid = validUTF8(text);
  size_t count = 0;
  for (size_t i = 0; i < valid.size(); ++i) {
    if ((static_cast<unsigned char>(valid[i]) & 0xC0) == 0x80) continue;
    if (count == n) return valid.substr(0, i) + "\u2026";
    ++count;
  }
  return valid;
}

// Trailing zeros of the fraction are left out, as in 1.25s.
static std::string withFraction(uint64_t whole, uint64_t fraction, int digits) {
  std::string out = std::to_string(whole);
  if (fraction == 0) return out;
  std::string f = std::to_string(fraction);
  f.insert(0, static_cast<size_t>(digits) - f.size(), '0');
  while (!f.empty() && f.back() == '0') f.pop_back();
  return out + "." + f;
}

std::string durationText(std::chrono::nanoseconds d) {
  int64_t ns = d.count();
  if (ns == 0) return "0s";
  std::string sign;
  uint64_t u;
  if (ns < 0) {
    sign = "-";
    u = static_cast<uint64_t>(-(ns + 1)) + 1;
  } else {
    u = static_cast<uint64_t>(ns);
  }
  if (u < 1'000) return sign + std::to_string(u) + "ns";
  if (u < 1'000'000) return sign + withFraction(u / 1'000, u % 1'000, 3) + "\u00b5s";
  if (u < 1'000'000'000) return sign + withFraction(u / 1'000'000, u % 1'000'000, 6) + "ms";
  uint64_t seconds = u / 1'000'000'000, fraction = u % 1'000'000'000;
  uint64_t hours = seconds / 3600, minutes = seconds / 60 % 60;
  std::string out = sign;
  if (hours > 0) out += std::to_string(hours) + "h";
  if (hours > 0 || minutes > 0) out += std::to_string(minutes) + "m";
  return out + withFraction(seconds % 60, fraction, 9) + "s";
}

std::string durationText(std::chrono::nanoseconds d, std::chrono::nanoseconds unit) {
  int64_t u = unit.count();
  if (u <= 0) return durationText(d);
  int64_t ns = d.count();
  int64_t half = u / 2;
  int64_t rounded = ns >= 0 ? (ns + half) / u * u : -((-ns + half) / u * u);
  return durationText(std::chrono::nanoseconds(rounded));
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7f)
          out += strf("\\x%02x", c);
        else
          out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string hexText(std::span<const std::byte> bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::byte b : bytes) {
    out += digits[static_cast<unsigned>(b) >> 4];
    out += digits[static_cast<unsigned>(b) & 15];
  }
  return out;
}

std::string trimmed(std::string_view text) {
  size_t first = text.find_first_not_of(" \t\r\n\v\f");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t\r\n\v\f") - first + 1));
}

std::vector<std::string> trimmedLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(trimmed(text.substr(start, end - start)));
    start = end + 1;
  }
  return lines;
}
