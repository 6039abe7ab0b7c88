// A $I record of the fuzzer's bytes: an error or a record whose path fits in what was given.

#include <cstddef>
#include <cstdint>
#include <span>

#include "access/recyclebin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto r = readRecycleRecord(std::span(reinterpret_cast<const std::byte*>(data), size));
  if (!r) return 0;
  // UTF-8 of a UTF-16 unit takes at most 3 bytes, so the path can be at most 1.5 times the input.
  if (r->version < 1 || r->version > 2 || r->path.size() > size * 3 / 2 || r->notes.size() > 1)
    __builtin_trap();
  return 0;
}
