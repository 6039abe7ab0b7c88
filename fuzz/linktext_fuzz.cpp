// Shortcuts in start folders are bytes of the examined machine, written by anyone.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "base/text.h"
#include "collectors/persist/linktext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text = linkText(std::as_bytes(std::span(data, size)));
  if (codePoints(text) > 1501) std::abort();
  // Pieces are printable ASCII; only the mark of a cut text is not.
  std::string_view pieces = text;
  if (endsWith(pieces, "…")) pieces.remove_suffix(std::string_view("…").size());
  for (char c : pieces)
    if (c < 0x20 || c > 0x7e) std::abort();
  return 0;
}
