// Program output and file text from the examined machine: whatever the bytes, toUTF8 gives
// valid UTF-8 of bounded size, and leaves text that is already valid UTF-8 alone.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "base/text.h"
#include "base/toutf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto bytes = std::as_bytes(std::span(data, size));
  std::string out = toUTF8(bytes);
  if (validUTF8(out) != out) std::abort();

  bool mark = size >= 2 && data[0] == 0xFF && data[1] == 0xFE;
  bool utf16 = mark || (size >= 4 && data[1] == 0 && data[3] == 0);
  if (utf16) {
    // One character per 16-bit unit after the mark, each at most three bytes.
    size_t units = (size - (mark ? 2 : 0)) / 2;
    if (codePoints(out) != units || out.size() > 3 * units) std::abort();
  } else {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (out.size() > size) std::abort();
    if (validUTF8(text) == text && out != text) std::abort();
  }
  return 0;
}
