// The three detection tests take text straight from the examined machine.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

#include "collect/patterns.h"
#include "withpatterns.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  badCommand(text);
  isWebShell(std::as_bytes(std::span(data, size)));
  // No text longer than the longest address, or with anything but digits, hex letters,
  // colons and dots, is an address.
  if (publicIP(text)) {
    if (size > 45) std::abort();
    for (char c : text)
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') std::abort();
  }
  return 0;
}
