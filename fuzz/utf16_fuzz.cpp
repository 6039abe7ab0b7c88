// Registry data and other UTF-16 from the examined machine: whatever the bytes, the texts
// that come out are valid UTF-8 without NULs, and system texts carry no zero unit.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "base/text.h"
#include "base/utf16.h"
#include "win/regdata.h"

static void mustBeCleanText(const std::string& text) {
  if (validUTF8(text) != text || text.find('\0') != std::string::npos) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto bytes = std::as_bytes(std::span(data, size));
  mustBeCleanText(wide(bytes));
  size_t units = 0;
  for (const auto& item : wideList(bytes)) {
    mustBeCleanText(item);
    if (item.empty()) std::abort();
    units += item.size();
  }
  // Each UTF-16 unit gives at most 3 bytes of UTF-8.
  if (units > 3 * (size / 2)) std::abort();

  if (size > 0) {
    regValue v = decodeValue("x", data[0] % 12, bytes.subspan(1));
    mustBeCleanText(v.text);
    if (v.raw.size() != size - 1) std::abort();
  }

  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::u16string system = u16(text);
  if (system.find(u'\0') != std::u16string::npos) std::abort();
  std::string expected = validUTF8(text);
  std::erase(expected, '\0');
  if (narrow(system) != expected) std::abort();
  return 0;
}
