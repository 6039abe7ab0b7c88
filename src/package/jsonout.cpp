#include "package/jsonout.h"

#include "base/text.h"

namespace {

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

std::string jsonText(const nlohmann::ordered_json& value) { return indented(value); }
std::string jsonText(const nlohmann::json& value) { return indented(value); }
std::string jsonLine(const nlohmann::ordered_json& value) { return compact(value); }
std::string jsonLine(const nlohmann::json& value) { return compact(value); }
