#pragma once
// A strict reader of the HTML our writer makes, for tests: it accepts only what the
// writer produces (double-quoted attributes, the references it writes), so anything a
// collected text might have added shows up as a foreign tag or a failure to read.

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct tag {
  std::string name;  // lower case; "/td" for an end tag, "!doctype" for the doctype
  std::map<std::string, std::string> attrs;
};

inline void appendCodePoint(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The characters a parser makes of escaped text: the five named references the writer
// uses and numeric ones. A bare "&" is kept, as a parser keeps it.
inline std::string htmlText(std::string_view s) {
  static const std::map<std::string, std::string, std::less<>> named = {
      {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}};
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    size_t semi = s[i] == '&' ? s.find(';', i) : std::string_view::npos;
    if (semi == std::string_view::npos || semi - i > 10) {
      out += s[i];
      continue;
    }
    std::string_view ref = s.substr(i + 1, semi - i - 1);
    if (auto it = named.find(ref); it != named.end()) {
      out += it->second;
    } else if (ref.size() > 1 && ref[0] == '#') {
      bool hex = ref[1] == 'x' || ref[1] == 'X';
      uint32_t c = std::stoul(std::string(ref.substr(hex ? 2 : 1)), nullptr, hex ? 16 : 10);
      appendCodePoint(out, c == 0 ? 0xFFFD : c);
    } else {
      out += s[i];
      continue;
    }
    i = semi;
  }
  return out;
}

// Every tag of the page in order; the style sheet's content is passed over.
inline std::expected<std::vector<tag>, std::string> scanTags(std::string_view html,
                                                             std::string* text = nullptr) {
  std::vector<tag> tags;
  size_t i = 0;
  auto lowerName = [](std::string_view n) {
    std::string out(n);
    for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return out;
  };
  while (i < html.size()) {
    size_t lt = html.find('<', i);
    if (text) *text += htmlText(html.substr(i, lt == std::string_view::npos ? lt : lt - i));
    if (lt == std::string_view::npos) break;
    size_t p = lt + 1;
    size_t nameEnd = html.find_first_of(" >", p);
    if (nameEnd == std::string_view::npos) return std::unexpected("unclosed tag at " + std::to_string(lt));
    tag t{lowerName(html.substr(p, nameEnd - p)), {}};
    p = nameEnd;
    while (p < html.size() && html[p] == ' ') {
      ++p;
      size_t eq = html.find_first_of("= >", p);
      if (eq == std::string_view::npos) return std::unexpected("unclosed tag at " + std::to_string(lt));
      std::string name = lowerName(html.substr(p, eq - p));
      if (html[eq] != '=') {
        t.attrs[name] = "";  // a bare attribute such as the doctype's "html"
        p = eq;
        continue;
      }
      if (eq + 1 >= html.size() || html[eq + 1] != '"')
        return std::unexpected("attribute " + name + " without double quotes at " + std::to_string(lt));
      size_t close = html.find('"', eq + 2);
      if (close == std::string_view::npos)
        return std::unexpected("unclosed attribute at " + std::to_string(lt));
      if (t.attrs.contains(name))
        return std::unexpected("attribute " + name + " twice at " + std::to_string(lt));
      t.attrs[name] = htmlText(html.substr(eq + 2, close - eq - 2));
      p = close + 1;
    }
    if (p >= html.size() || html[p] != '>') return std::unexpected("odd tag at " + std::to_string(lt));
    i = p + 1;
    if (t.name == "style") {
      size_t end = html.find("</style>", i);
      if (end == std::string_view::npos) return std::unexpected("unclosed style sheet");
      i = end;
    }
    tags.push_back(std::move(t));
  }
  return tags;
}

// The text a reader sees: everything outside the tags, references resolved.
inline std::string pageText(std::string_view html) {
  std::string text;
  (void)scanTags(html, &text);
  return text;
}
