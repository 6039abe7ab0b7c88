#include "report/masker.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "base/text.h"
#include "collect/fixedpatterns.h"

namespace {

struct maskRule {
  const char* kind;
  int group;  // 0: the whole match is the secret; 1: only the first bracketed group
  fixedPattern pattern;
};

// In this order: a later rule sees the text as the earlier ones left it, so a token inside an
// authorization header first becomes a TOKEN marker and then, as the header's value, a
// SECRET one. Only the key block spans lines: the blanks between a name and its value are
// those of one line, or "net user" at the end of one line takes the next line's first word
// for the password. The password option may also open a line or a value.
maskRule rules[] = {
    // A PEM private key to its end line, or to the end of the text when the copy was cut.
    {"KEY",
     0,
     {"private key block",
      R"(-----BEGIN [A-Z ]*PRIVATE KEY-----(?s:.*?)(?:-----END [A-Z ]*PRIVATE KEY-----|\z))"}},
    {"TOKEN", 0, {"JSON web token", R"(\beyJ[\w-]{8,}\.[\w-]{8,}(?:\.[\w-]*)?)"}},
    // Vendors' tokens by their published prefixes: GitHub (classic and fine-grained), "sk-"
    // API keys, Stripe, Slack, GitLab, Google API keys, AWS access key IDs, npm and Hugging
    // Face access tokens.
    {"TOKEN",
     0,
     {"vendor token", R"(\b(?:gh[pousr]_\w{20,}|github_pat_\w{20,}|sk-[\w-]{16,}|sk_(?:live|test)_\w{10,})"
                      R"(|xox[abprs]-[\w-]{10,}|glpat-[\w-]{16,}|AIza[\w-]{30,}|(?:AKIA|ASIA)[A-Z0-9]{16})"
                      R"(|npm_\w{16,}|hf_\w{16,})\b)"}},
    {"SECRET",
     1,
     {"authorization header",
      R"((?i)\b(?:proxy-)?authorization["']?[ \t]*[:=][ \t]*["']?(?:(?:bearer|basic|token|digest)[ \t]+)?([^\s"',;]{4,}))"}},
    {"SECRET", 1, {"bearer or basic credential", R"((?i)\b(?:bearer|basic)[ \t]+([\w.+/=~-]{12,}))"}},
    {"SECRET", 1, {"cookie", R"((?i)\b(?:set-)?cookie["']?[ \t]*[:=][ \t]*["']?([^"'\r\n]{4,}))"}},
    {"SECRET",
     1,
     {"secret assignment",
      R"((?i)(?:pass(?:word|wd|phrase)?|pwd|secret|api[_-]?key|access[_-]?key|secret[_-]?key|[_-]?token)"
      R"(|client[_-]?secret|session[_-]?id|phpsessid|jsessionid|otp)\\?["']?[ \t]*(?:=|:|%3D)[ \t]*\\?["']?)"
      R"(([^\s"'&,;|<>()\]}\\]{3,}))"}},
    {"SECRET", 1, {"password in a URL", R"((?i)\b[a-z][a-z0-9+.-]*://[^\s:/@]+:([^\s@/]+)@)"}},
    {"SECRET", 1, {"password option", R"((?m:^|[ \t])(?:-p|--password[ =])(['"]?[^\s'"]{4,}['"]?))"}},
    {"SECRET", 1, {"net user password", R"((?i)\bnet1?[ \t]+user[ \t]+\S+[ \t]+([^\s/*]{4,}))"}},
    {"HASH", 0, {"crypt password hash", R"(\$(?:1|2[abxy]?|5|6|y|7)\$[^\s:"']{8,})"}},
    {"EMAIL", 0, {"e-mail address", R"(\b[\w.+%-]+@[\w-]+(?:\.[\w-]+)*\.[A-Za-z]{2,}\b)"}},
};

// Every rule at once. Most values of a record hold no secret, and one pass that finds no
// rule spares such a value the pass of each rule: a text that no rule matches stays as it is.
std::string anyRuleText() {
  std::string text;
  for (const maskRule& rule : rules) text += (text.empty() ? "(?:" : "|(?:") + rule.pattern.text + ")";
  return text;
}

const fixedPattern anyRule{"any masking rule", anyRuleText()};

// What an account record says about a password is its state, not a password.
constexpr std::string_view passwordKey = R"("password":")";
constexpr std::array<std::string_view, 5> passwordStates = {"set", "locked", "none", "not required",
                                                            "account is off"};

bool passwordState(std::string_view text, size_t begin) {
  if (begin < passwordKey.size() ||
      text.substr(begin - passwordKey.size(), passwordKey.size()) != passwordKey)
    return false;
  std::string_view rest = text.substr(begin);
  for (std::string_view state : passwordStates)
    if (startsWith(rest, state) && rest.size() > state.size() && rest[state.size()] == '"') return true;
  return false;
}

// A secret's value stops at "]" (so that "[password=x]" keeps its bracket), which cuts a
// marker that an earlier rule placed in the value, "password=[TOKEN_1]", in front of its "]".
// Replacing the cut span would leave that "]" behind the new marker, so the span takes it.
size_t withClosingBracket(std::string_view text, size_t begin, size_t end) {
  if (end >= text.size() || text[end] != ']') return end;
  size_t at = end;
  while (at > begin && std::isdigit(static_cast<unsigned char>(text[at - 1]))) --at;
  if (at == end || at == begin || text[--at] != '_') return end;
  size_t kindEnd = at;
  while (at > begin && std::isupper(static_cast<unsigned char>(text[at - 1]))) --at;
  if (at == kindEnd || at == begin || text[at - 1] != '[') return end;
  return end + 1;
}

std::string applyRule(masker& m, const maskRule& rule, std::string_view text) {
  const re2::RE2& re = rule.pattern.re();
  std::string out;
  out.reserve(text.size());
  std::string ownMarker = std::string("[") + rule.kind;
  std::array<re2::StringPiece, 2> found;
  size_t copied = 0, at = 0;
  const int groups = rule.group + 1;
  while (at <= text.size() && re.Match(re2::StringPiece(text.data(), text.size()), at, text.size(),
                                       re2::RE2::UNANCHORED, found.data(), groups)) {
    size_t matchEnd = static_cast<size_t>(found[0].data() - text.data()) + found[0].size();
    const re2::StringPiece& secret = found[rule.group];
    if (secret.data() != nullptr) {
      size_t begin = static_cast<size_t>(secret.data() - text.data());
      size_t end = withClosingBracket(text, begin, begin + secret.size());
      std::string_view span = text.substr(begin, end - begin);
      if (!span.empty() && !passwordState(text, begin) && !startsWith(span, ownMarker)) {
        out.append(text.substr(copied, begin - copied));
        out += m.token(rule.kind, span);
        copied = end;
        matchEnd = std::max(matchEnd, end);
      }
    }
    // An empty match would find itself again; none of the rules makes one, but a loop must end.
    at = matchEnd > at ? matchEnd : at + 1;
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace

std::string masker::mask(std::string_view text) {
  if (!anyRule.found(text)) return std::string(text);
  std::string current(text);
  for (const maskRule& rule : rules) current = applyRule(*this, rule, current);
  return current;
}

std::string masker::token(std::string_view kind, std::string_view value) {
  std::lock_guard lock(mu);
  if (auto known = seen.find(value); known != seen.end()) return known->second;
  int& count = n[std::string(kind)];
  ++count;
  std::string marker = strf("[%.*s_%d]", static_cast<int>(kind.size()), kind.data(), count);
  if (seen.size() < memoryCap) seen.emplace(std::string(value), marker);
  return marker;
}
