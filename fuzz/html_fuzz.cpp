// Any collected text put into the report page, in element content and in an attribute
// value: it adds no markup (no "<", no quote, no reference of its own) and parses back to
// the same characters, made valid UTF-8 as every text of the program, NUL as U+FFFD.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text.h"
#include "report/html.h"

namespace {

// What an HTML parser makes of text in which every "&" starts a reference: the writer
// uses only these.
std::string parsed(std::string_view s) {
  static constexpr std::pair<std::string_view, char> refs[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&#13;", '\r'}};
  std::string out;
  for (size_t i = 0; i < s.size();) {
    if (s[i] != '&') {
      out += s[i++];
      continue;
    }
    bool known = false;
    for (const auto& [ref, c] : refs) {
      if (s.substr(i).starts_with(ref)) {
        out += c;
        i += ref.size();
        known = true;
        break;
      }
    }
    if (!known) std::abort();  // a bare "&" could start a reference the parser would resolve
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  htmlWriter w;
  w.open("p", {{"title", text}}).text(text).close("p");
  const std::string& out = w.str();

  std::string valued = escaped(text);
  if (out != "<p title=\"" + valued + "\">" + valued + "</p>") std::abort();
  for (char c : valued)
    if (c == '<' || c == '>' || c == '"' || c == '\'' || c == '\r' || c == '\0') std::abort();

  std::string want = validUTF8(text);
  for (size_t at = want.find('\0'); at != std::string::npos; at = want.find('\0', at))
    want.replace(at, 1, "\uFFFD");
  if (parsed(valued) != want) std::abort();
  if (validUTF8(valued) != valued) std::abort();
  return 0;
}
