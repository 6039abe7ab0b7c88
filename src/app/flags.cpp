#include "app/flags.h"

#include <limits>

#include "base/text.h"

static const char* const parseError = "parse error";
static const char* const rangeError = "value out of range";

static bool isDigit(char c) { return c >= '0' && c <= '9'; }
static bool isHexLetter(char c) { return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Underscores may only separate digits, or a base prefix from a digit: 1_000 and
// 0x_ff pass, _1, 1__0 and 1_ do not.
static bool underscoresFit(std::string_view digits) {
  size_t i = 0;
  bool hex = false;
  char seen = '^';  // '0' a digit or prefix, '_' an underscore, '!' anything else
  if (digits.size() >= 2 && digits[0] == '0') {
    char p = static_cast<char>(digits[1] | 0x20);
    if (p == 'b' || p == 'o' || p == 'x') {
      i = 2;
      seen = '0';
      hex = p == 'x';
    }
  }
  for (; i < digits.size(); ++i) {
    char c = digits[i];
    if (isDigit(c) || (hex && isHexLetter(c))) {
      seen = '0';
    } else if (c == '_') {
      if (seen != '0') return false;
      seen = '_';
    } else {
      if (seen == '_') return false;
      seen = '!';
    }
  }
  return seen != '_';
}

// The magnitude of an unsigned number with automatic base; a number too large for 64
// bits is a range error as soon as it overflows, before any later bad digit is seen.
static result<uint64_t> parseMagnitude(std::string_view text) {
  if (text.empty()) return fail(parseError);
  std::string_view digits = text;
  unsigned base = 10;
  if (digits[0] == '0') {
    char p = digits.size() >= 3 ? static_cast<char>(digits[1] | 0x20) : '\0';
    if (p == 'b' || p == 'o' || p == 'x') {
      base = p == 'b' ? 2 : p == 'o' ? 8 : 16;
      digits.remove_prefix(2);
    } else {
      base = 8;
      digits.remove_prefix(1);
    }
  }
  const uint64_t max = std::numeric_limits<uint64_t>::max();
  uint64_t n = 0;
  bool underscores = false;
  for (char c : digits) {
    unsigned d;
    if (c == '_') {
      underscores = true;
      continue;
    } else if (isDigit(c)) {
      d = static_cast<unsigned>(c - '0');
    } else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') {
      d = static_cast<unsigned>((c | 0x20) - 'a' + 10);
    } else {
      return fail(parseError);
    }
    if (d >= base) return fail(parseError);
    if (n > (max - d) / base) return fail(rangeError);
    n = n * base + d;
  }
  if (underscores && !underscoresFit(text)) return fail(parseError);
  return n;
}

result<int64_t> parseInteger(std::string_view text) {
  if (text.empty()) return fail(parseError);
  bool negative = text[0] == '-';
  if (text[0] == '+' || text[0] == '-') text.remove_prefix(1);
  auto magnitude = parseMagnitude(text);
  if (!magnitude) return std::unexpected(magnitude.error());
  const uint64_t limit = uint64_t{1} << 63;  // the magnitude of the lowest value
  if (*magnitude > limit || (!negative && *magnitude == limit)) return fail(rangeError);
  if (negative) return static_cast<int64_t>(0 - *magnitude);
  return static_cast<int64_t>(*magnitude);
}

result<bool> parseBoolean(std::string_view text) {
  for (std::string_view yes : {"1", "t", "T", "TRUE", "true", "True"})
    if (text == yes) return true;
  for (std::string_view no : {"0", "f", "F", "FALSE", "false", "False"})
    if (text == no) return false;
  return fail(parseError);
}

void flagSet::text(std::string name, std::string& target) { flags_.push_back({std::move(name), &target}); }
void flagSet::integer(std::string name, int64_t& target) { flags_.push_back({std::move(name), &target}); }
void flagSet::boolean(std::string name, bool& target) { flags_.push_back({std::move(name), &target}); }

const flagSet::flag* flagSet::find(std::string_view name) const {
  for (const flag& f : flags_)
    if (f.name == name) return &f;
  return nullptr;
}

result<parsedArgs> flagSet::parse(std::span<const std::string> args) {
  size_t i = 0;
  bool endMark = false;
  while (i < args.size()) {
    const std::string& arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') break;  // "-" alone is an argument too
    size_t dashes = arg[1] == '-' ? 2 : 1;
    if (arg.size() == 2 && dashes == 2) {
      endMark = true;
      ++i;
      break;
    }
    std::string_view name = std::string_view(arg).substr(dashes);
    if (name[0] == '-' || name[0] == '=') return fail(strf("bad flag syntax: %s", arg.c_str()));
    ++i;

    // The value starts after the first "="; a name never begins with one.
    bool hasValue = false;
    std::string value;
    if (size_t eq = name.find('=', 1); eq != std::string_view::npos) {
      hasValue = true;
      value = std::string(name.substr(eq + 1));
      name = name.substr(0, eq);
    }
    std::string key(name);

    const flag* f = find(name);
    if (!f) {
      if (name == "h" || name == "help") return parsedArgs{.help = true};
      return fail(strf("flag provided but not defined: -%s", key.c_str()));
    }

    if (bool* const* b = std::get_if<bool*>(&f->to)) {
      auto v = parseBoolean(hasValue ? value : "true");
      if (!v && hasValue)
        return fail(strf("invalid boolean value %s for -%s: %s", quoted(value).c_str(), key.c_str(),
                         v.error().msg.c_str()));
      if (!v) return fail(strf("invalid boolean flag %s: %s", key.c_str(), v.error().msg.c_str()));
      **b = *v;
      continue;
    }

    if (!hasValue) {
      if (i == args.size()) return fail(strf("flag needs an argument: -%s", key.c_str()));
      value = args[i++];
    }
    if (std::string* const* s = std::get_if<std::string*>(&f->to)) {
      **s = value;
      continue;
    }
    auto n = parseInteger(value);
    if (!n)
      return fail(strf("invalid value %s for flag -%s: %s", quoted(value).c_str(), key.c_str(),
                       n.error().msg.c_str()));
    *std::get<int64_t*>(f->to) = *n;
  }
  return parsedArgs{
      .rest = std::vector<std::string>(args.begin() + static_cast<std::ptrdiff_t>(i), args.end()),
      .optionArgs = endMark ? i - 1 : i};
}
