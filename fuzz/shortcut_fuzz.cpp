// A shortcut of the fuzzer's bytes, read whole and as the first of a jump list's stream:
// whatever its sizes claim, the embedded one never takes more bytes than it was given.

#include <cstddef>
#include <cstdint>
#include <span>

#include "access/shortcut.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
  auto whole = readShortcut(bytes);
  // One note at most per field and one for the end.
  if (whole && whole->notes.size() > 20) __builtin_trap();
  auto first = readEmbeddedShortcut(bytes);
  if (first && (first->length > size || first->length == 0)) __builtin_trap();
  return 0;
}
