#include "package/jsonout.h"

#include "engine/text.h"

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

// Characters that a raw JSON text may hold but HTML or JavaScript would read differently.
constexpr std::pair<std::string_view, std::string_view> htmlEscapes[] = {
    {"<", "\\u003c"}, {">", "\\u003e"}, {"&", "\\u0026"}, {"\u2028", "\\u2028"}, {"\u2029", "\\u2029"}};

// The dumped text is valid UTF-8 and these characters can stand only inside its strings,
// where the escape means the same character.
std::string escapeForHTML(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c != '<' && c != '>' && c != '&' && c != '\xE2') {
      out += c;
      ++i;
      continue;
    }
    bool replaced = false;
    for (auto [from, to] : htmlEscapes) {
      if (text.compare(i, from.size(), from) == 0) {
        out += to;
        i += from.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

template <class json>
std::string indented(const json& value) {
  return escapeForHTML(value.dump(1, ' ', false, nlohmann::json::error_handler_t::replace)) + "\n";
}

template <class json>
std::string compact(const json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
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

std::string jsonText(const nlohmann::ordered_json& value) { return indented(value); }
std::string jsonText(const nlohmann::json& value) { return indented(value); }
std::string jsonLine(const nlohmann::ordered_json& value) { return compact(value); }
std::string jsonLine(const nlohmann::json& value) { return compact(value); }
