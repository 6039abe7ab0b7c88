#include "report/maskvalues.h"

#include <utility>
#include <vector>

#include "package/jsonout.h"

namespace {

using json = nlohmann::ordered_json;

// Writing a value again recurses once per level, and a log comes from the examined machine:
// a line nested deeper than any record is masked as text instead. Parsing and freeing a
// value do not recurse, so only the writing needs the bound.
constexpr size_t deepest = 100;

bool deeperThan(const json& value, size_t most) {
  std::vector<std::pair<const json*, size_t>> pending{{&value, 0}};
  while (!pending.empty()) {
    auto [v, depth] = pending.back();
    pending.pop_back();
    if (!v->is_structured()) continue;
    if (depth == most) return true;
    for (const json& child : *v) pending.emplace_back(&child, depth + 1);
  }
  return false;
}

bool blank(std::string_view line) { return line.find_first_not_of(" \t\r") == std::string_view::npos; }

}  // namespace

bool maskValues(masker& m, json& value) {
  bool changed = false;
  // A stack of its own instead of recursion, so a deep value cannot exhaust the thread's.
  std::vector<json*> pending{&value};
  std::vector<json*> children;
  while (!pending.empty()) {
    json* v = pending.back();
    pending.pop_back();
    if (v->is_string()) {
      std::string& text = v->get_ref<std::string&>();
      std::string masked = m.mask(text);
      if (masked != text) {
        text = std::move(masked);
        changed = true;
      }
    } else if (v->is_structured()) {
      children.clear();
      for (json& child : *v) children.push_back(&child);
      pending.insert(pending.end(), children.rbegin(), children.rend());
    }
  }
  return changed;
}

std::string maskLines(masker& m, std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (!blank(line)) {
      json record = json::parse(line, nullptr, false);
      // Then the whole text is plain text; what the lines before gave markers to gets the
      // same markers again, since the masker remembers them.
      if (record.is_discarded() || deeperThan(record, deepest)) return m.mask(text);
      if (maskValues(m, record)) {
        out += jsonLine(record);
        out.pop_back();
        if (line.ends_with('\r')) out += '\r';
        line = {};
      }
    }
    out += line;
    if (end < text.size()) out += '\n';
  }
  return out;
}
