// The masker reads every text of the AI folder, so it gets whatever the examined machine
// wrote. Whatever the text: markers between blanks stay as they are; no rule but the key
// block reaches into the next line, so an account record on a line of its own keeps its
// password state; and a private key cut before its end line is still hidden to the end of
// the text. Masking a masked text again is not a fixed point for any text: a later rule's
// marker can complete an earlier rule's pattern ("$6$" before an e-mail marker), so that is
// left to the unit tests on realistic lines.
//
// Records are masked value by value: a record built from the input, with a secret in one of
// the shapes the rules know as one of its values, between records of the input, comes out
// as lines that all parse, the secret gone from its value, and the same marker when the same
// record is masked for a second file.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/text.h"
#include "package/jsonout.h"
#include "report/masker.h"
#include "report/maskvalues.h"
#include "withpatterns.h"

namespace {

using json = nlohmann::ordered_json;

// Each shape holds the secret where "@@" stands; the secret is 12 to 20 letters and digits
// with at least one digit, which every rule takes whole and no fixed text around it holds.
constexpr std::string_view shapes[] = {
    "user=bob password=@@",
    R"(setup password="@@")",
    "setup password='@@'",
    R"({"api_key": "@@"})",
    "pwd%3D@@&x=1",
    R"(tool --password "@@" -v)",
    R"(mysql -p"@@" -h db)",
    "tool --password @@",
    "-p@@ -h db",
    "cmd /c net user support @@",
    R"(curl -H "Authorization: Bearer @@" x)",
    "basic @@",
    R"(curl -H "Cookie: sid=@@" x)",
    "https://alice:@@@example.com/x",
    "-----BEGIN PRIVATE KEY-----\n@@",
    "password=@@\nnext line",
};

constexpr std::string_view alnum = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

std::string secretFrom(std::string_view text) {
  std::string secret = "0";
  for (size_t i = 0; i < text.size() && secret.size() < 20; ++i)
    secret += alnum[static_cast<unsigned char>(text[i]) % alnum.size()];
  while (secret.size() < 12) secret += "7q";
  return secret;
}

void secretInARecord(std::string_view text, uint8_t pick) {
  const std::string secret = secretFrom(text);
  std::string shape(shapes[pick % std::size(shapes)]);
  const std::string value = shape.replace(shape.find("@@"), 2, secret);
  // The secret's value sits at a depth the input chooses, beside the input's own text.
  const std::string own(text);
  json holder = value;
  for (int depth = pick / 16 % 4; depth > 0; --depth) holder = json::array({own, holder});
  const json record = {{"before", own}, {"text " + own, own}, {"secret", holder}, {"after", own}};
  const json other = {{"line", own}};
  const std::string lines = jsonLine(other) + jsonLine(record) + jsonLine(other);

  masker m;
  std::string first;
  for (int file = 0; file < 2; ++file) {
    std::string masked = maskLines(m, lines);
    json parsed[3];
    size_t at = 0;
    for (json& line : parsed) {
      size_t end = masked.find('\n', at);
      if (end == std::string::npos) std::abort();
      line = json::parse(masked.substr(at, end - at), nullptr, false);
      if (line.is_discarded()) std::abort();
      at = end + 1;
    }
    if (at != masked.size()) std::abort();
    json held = parsed[1]["secret"];
    while (held.is_array()) held = held[1];
    if (!held.is_string() || held.get<std::string>().find(secret) != std::string::npos) std::abort();
    if (file == 0) first = held.get<std::string>();
    if (held.get<std::string>() != first) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  masker m;

  static constexpr std::string_view forms[] = {"[KEY_", "[TOKEN_", "[SECRET_", "[HASH_", "[EMAIL_"};
  static constexpr std::string_view blanks[] = {" ", "\n", ", ", "; "};
  std::string onlyMarkers;
  for (size_t i = 0; i < size; ++i)
    onlyMarkers += std::string(forms[data[i] % 5]) + std::to_string(data[i] / 5 % 7 + 1) + "]" +
                   std::string(blanks[data[i] / 35 % 4]);
  if (m.mask(onlyMarkers) != onlyMarkers) std::abort();

  (void)m.mask(text);

  static constexpr std::string_view states[] = {"set", "locked", "none", "not required", "account is off"};
  if (text.find("PRIVATE KEY") == std::string_view::npos) {
    std::string record = "\n" + std::string(R"({"password":")") + std::string(states[size % 5]) + "\"}\n";
    std::string masked = m.mask(std::string(text) + record);
    if (masked.find(record) == std::string::npos) std::abort();
  }

  std::string cut =
      m.mask(std::string(text) + "\n-----BEGIN RSA PRIVATE KEY-----\nMIIEowIBAAKCAQEAsecretbody");
  if (endsWith(cut, "secretbody")) std::abort();

  secretInARecord(text, size > 0 ? data[0] : 0);
  return 0;
}
