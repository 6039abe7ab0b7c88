#include "base/ipformat.h"

#include "base/text.h"

std::string ipText(std::span<const uint8_t> a) {
  if (a.size() == 4) return strf("%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
  if (a.size() != 16) return {};
  bool mapped = a[10] == 0xff && a[11] == 0xff;
  for (int i = 0; i < 10 && mapped; ++i) mapped = a[i] == 0;
  if (mapped) return ipText(a.subspan(12));
  uint16_t groups[8];
  for (int i = 0; i < 8; ++i) groups[i] = static_cast<uint16_t>(a[2 * i] << 8 | a[2 * i + 1]);
  int bestAt = -1, bestLen = 1;
  for (int i = 0; i < 8;) {
    int j = i;
    while (j < 8 && groups[j] == 0) ++j;
    if (j - i > bestLen) {
      bestAt = i;
      bestLen = j - i;
    }
    i = j == i ? i + 1 : j;
  }
  std::string out;
  for (int i = 0; i < 8; ++i) {
    if (i == bestAt) {
      out += "::";
      i += bestLen - 1;
      continue;
    }
    if (!out.empty() && out.back() != ':') out += ':';
    out += strf("%x", groups[i]);
  }
  return out;
}

std::string endpoint(std::span<const uint8_t> address, uint32_t port) {
  // The port field's first byte in memory is the high byte of the port.
  unsigned value = (port & 0xff) << 8 | (port >> 8 & 0xff);
  std::string host = ipText(address);
  if (host.find(':') != std::string::npos) return strf("[%s]:%u", host.c_str(), value);
  return strf("%s:%u", host.c_str(), value);
}

std::optional<std::pair<std::string_view, std::string_view>> splitHostPort(std::string_view text) {
  if (startsWith(text, "[")) {
    size_t close = text.find("]:");
    if (close == std::string_view::npos) return std::nullopt;
    return std::pair(text.substr(1, close - 1), text.substr(close + 2));
  }
  size_t colon = text.find(':');
  if (colon == std::string_view::npos || text.find(':', colon + 1) != std::string_view::npos)
    return std::nullopt;
  return std::pair(text.substr(0, colon), text.substr(colon + 1));
}
