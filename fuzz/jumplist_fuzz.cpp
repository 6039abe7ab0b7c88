// A jump list of the fuzzer's bytes, automatic or custom by its first byte: the caps hold
// whatever the compound file, its index or the shortcuts claim.

#include <cstddef>
#include <cstdint>
#include <span>

#include "access/jumplist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  auto bytes = std::span(reinterpret_cast<const std::byte*>(data) + 1, size - 1);
  auto list = data[0] & 1 ? readCustomJumpList(bytes) : readAutomaticJumpList(bytes);
  if (!list) return 0;
  if (list->entries.size() > jumpListEntriesMax) __builtin_trap();
  return 0;
}
