// Bytes as a whole resource usage database: through the ESE reader, the id map and both
// tables; nothing handed on may break the record's bounds.

#include <cstddef>
#include <cstdint>
#include <span>

#include "collectors/traces/srum.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  memoryAccess in(std::span(reinterpret_cast<const std::byte*>(data), size));
  auto notes = readSrum(
      in,
      [](const srumNetwork& r) {
        if (r.App.size() > (64 << 10)) __builtin_trap();
      },
      [](const srumResources& r) {
        if (r.App.size() > (64 << 10)) __builtin_trap();
      });
  (void)notes;
  return 0;
}
