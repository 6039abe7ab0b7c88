#include "base/entryname.h"

#include "base/text.h"

namespace {

constexpr size_t longestPart = 120;
constexpr size_t keptHead = 60;
constexpr size_t keptTail = 50;

bool refusedCharacter(unsigned char c) {
  return c < 0x20 || c == 0x7F ||
         std::string_view("<>:\"|?*").find(static_cast<char>(c)) != std::string_view::npos;
}

void appendPart(std::string& out, std::string_view part) {
  while (!part.empty() && (part.back() == ' ' || part.back() == '.')) part.remove_suffix(1);
  if (part.empty()) return;
  if (!out.empty()) out += '/';
  if (part.size() > longestPart) {
    out.append(part.substr(0, keptHead));
    out += '~';
    out.append(part.substr(part.size() - keptTail));
    return;
  }
  out.append(part);
}

}  // namespace

std::string clean(std::string_view name) {
  std::string plain(name);
  for (char& c : plain) {
    if (c == '\\')
      c = '/';
    else if (refusedCharacter(static_cast<unsigned char>(c)))
      c = '_';
  }
  std::string joined;
  for (size_t start = 0; start <= plain.size();) {
    size_t slash = plain.find('/', start);
    if (slash == std::string::npos) slash = plain.size();
    appendPart(joined, std::string_view(plain).substr(start, slash - start));
    start = slash + 1;
  }
  // validUTF8 marks each run of invalid bytes with "?"; no "?" is left from the name itself.
  std::string valid = validUTF8(joined);
  for (char& c : valid)
    if (c == '?') c = '_';
  return valid;
}
