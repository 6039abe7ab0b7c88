#pragma once
// Writes HTML in which every value from the examined machine is text and nothing else.
// Markup (tag names, attribute names, fixed fragments, link addresses) can only be given
// as literals of this program, checked when it is compiled, so a collected text has no
// way to become a tag, an attribute, an address or a style.

#include <initializer_list>
#include <string>
#include <string_view>

// A fragment of our own markup, written as it is. Its constructor runs at compile time,
// so only a literal of the program can make one.
class markup {
 public:
  consteval markup(const char* text) : text_(text) {}
  constexpr std::string_view text() const { return text_; }

 private:
  const char* text_;
};

// The name of an attribute that may carry a collected value. Addresses, styles and event
// handlers are refused when the program is compiled: there escaping is not enough, since
// "javascript:alert(1)" needs no markup at all to run.
class attrName {
 public:
  consteval attrName(const char* name) : name_(name) {
    std::string_view n(name);
    if (n.empty() || n.starts_with("on") || n == "href" || n == "src" || n == "style" || n == "action" ||
        n == "formaction" || n == "srcset" || n == "http-equiv")
      throw "this attribute takes no collected value";
  }
  constexpr std::string_view text() const { return name_; }

 private:
  const char* name_;
};

struct attr {
  attrName name;
  std::string_view value;
};

// The text as HTML that parses back to the same characters, in element content and in a
// double-quoted attribute value alike: & < > " and ' become references, and so does a
// carriage return, which the parser would turn into a line feed. Invalid UTF-8 becomes "?"
// as everywhere in the program, and NUL becomes U+FFFD, as no parser keeps a NUL.
std::string escaped(std::string_view text);

class htmlWriter {
 public:
  // Our own markup, as it is.
  htmlWriter& raw(markup fixed);
  // A start tag; the attribute values are escaped.
  htmlWriter& open(markup tag, std::initializer_list<attr> attrs = {});
  htmlWriter& close(markup tag);
  // Character data, escaped.
  htmlWriter& text(std::string_view value);
  // A whole element that holds only text.
  htmlWriter& element(markup tag, std::string_view value, std::initializer_list<attr> attrs = {});
  // A link to one of our own addresses, with text for its label.
  htmlWriter& link(markup address, std::string_view label);

  const std::string& str() const { return out; }
  std::string take() { return std::move(out); }

 private:
  std::string out;
};
