// The masker reads every text of the AI folder, so it gets whatever the examined machine
// wrote. Whatever the text: markers between blanks stay as they are; the password state of
// an account record stays readable; and a private key cut before its end line is still
// hidden to the end of the text. Masking a masked text again is not a fixed point for any
// text: a later rule's marker can complete an earlier rule's pattern ("$6$" before an e-mail
// marker), so that is left to the unit tests on realistic lines.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text.h"
#include "report/masker.h"
#include "withpatterns.h"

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
    std::string record = std::string(R"({"password":")") + std::string(states[size % 5]) + "\"}";
    // A line of its own between: "net user" takes the next word after a line break as the
    // user, and the one after it as the password.
    std::string masked = m.mask(std::string(text) + "\n.\n" + record + "\n");
    if (masked.find(record.substr(1)) == std::string::npos) std::abort();
  }

  std::string cut =
      m.mask(std::string(text) + "\n-----BEGIN RSA PRIVATE KEY-----\nMIIEowIBAAKCAQEAsecretbody");
  if (endsWith(cut, "secretbody")) std::abort();
  return 0;
}
