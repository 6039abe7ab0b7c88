#include "report/html.h"

#include "base/text.h"

std::string escaped(std::string_view text) {
  std::string valid = validUTF8(text);
  std::string out;
  out.reserve(valid.size() + valid.size() / 8);
  for (char c : valid) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '\r':
        out += "&#13;";
        break;
      case '\0':
        out += "\uFFFD";
        break;
      default:
        out += c;
    }
  }
  return out;
}

htmlWriter& htmlWriter::raw(markup fixed) {
  out += fixed.text();
  return *this;
}

htmlWriter& htmlWriter::open(markup tag, std::initializer_list<attr> attrs) {
  out += '<';
  out += tag.text();
  for (const attr& a : attrs) {
    out += ' ';
    out += a.name.text();
    out += "=\"";
    out += escaped(a.value);
    out += '"';
  }
  out += '>';
  return *this;
}

htmlWriter& htmlWriter::close(markup tag) {
  out += "</";
  out += tag.text();
  out += '>';
  return *this;
}

htmlWriter& htmlWriter::text(std::string_view value) {
  out += escaped(value);
  return *this;
}

htmlWriter& htmlWriter::element(markup tag, std::string_view value, std::initializer_list<attr> attrs) {
  return open(tag, attrs).text(value).close(tag);
}

htmlWriter& htmlWriter::link(markup address, std::string_view label) {
  out += "<a href=\"";
  out += address.text();
  out += "\">";
  return text(label).close("a");
}
