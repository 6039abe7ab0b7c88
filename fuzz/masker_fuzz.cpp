// The masker reads every text of the AI folder, so it gets whatever the examined machine
// wrote. Whatever the text: masking what was masked changes nothing, the password state of
// an account record stays readable, and a private key cut before its end line is still
// hidden to the end of the text.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text.h"
#include "collect/fixedpatterns.h"
#include "report/masker.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  status compiled = compileFixedPatterns();
  if (!compiled) {
    std::fprintf(stderr, "%s\n", compiled.error().text().c_str());
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  masker m;

  std::string once = m.mask(text);
  if (m.mask(once) != once) std::abort();

  static constexpr std::string_view states[] = {"set", "locked", "none", "not required", "account is off"};
  if (text.find("PRIVATE KEY") == std::string_view::npos) {
    std::string record = std::string(R"({"password":")") + std::string(states[size % 5]) + "\"}";
    std::string masked = m.mask(std::string(text) + "\n" + record + "\n");
    if (masked.find(record.substr(1)) == std::string::npos) std::abort();
  }

  std::string cut =
      m.mask(std::string(text) + "\n-----BEGIN RSA PRIVATE KEY-----\nMIIEowIBAAKCAQEAsecretbody");
  if (endsWith(cut, "secretbody")) std::abort();
  return 0;
}
