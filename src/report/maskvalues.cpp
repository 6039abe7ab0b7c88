#include "report/maskvalues.h"

#include <vector>

#include "package/jsonout.h"

namespace {

// Writing a value again recurses once per level, and a log comes from the examined machine:
// a line nested deeper than any record is masked as text instead.
constexpr size_t deepest = 100;

using json = nlohmann::ordered_json;

// Reads a line without building it, only to know that it parses and how deep it nests.
class shallowCheck : public nlohmann::json_sax<json> {
 public:
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return ++depth <= deepest; }
  bool key(string_t&) override { return true; }
  bool end_object() override {
    --depth;
    return true;
  }
  bool start_array(std::size_t) override { return ++depth <= deepest; }
  bool end_array() override {
    --depth;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  size_t depth = 0;
};

bool blank(std::string_view line) { return line.find_first_not_of(" \t\r") == std::string_view::npos; }

bool shallowJSON(std::string_view line) {
  shallowCheck check;
  return json::sax_parse(line, &check);
}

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
  std::vector<std::string_view> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  for (std::string_view line : lines)
    if (!blank(line) && !shallowJSON(line)) return m.mask(text);

  std::string out;
  out.reserve(text.size());
  for (std::string_view line : lines) {
    json record;
    if (!blank(line)) record = json::parse(line, nullptr, false);
    if (maskValues(m, record)) {
      std::string again = jsonLine(record);
      again.pop_back();
      out += again;
      if (line.ends_with('\r')) out += '\r';
    } else {
      out += line;
    }
    out += '\n';
  }
  if (!text.empty() && text.back() != '\n') out.pop_back();
  return out;
}
