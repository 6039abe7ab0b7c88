// A ZIP archive from the fuzzer's bytes: list it and read every entry to its end.

#include <array>
#include <cstddef>
#include <cstdint>

#include "package/zipreader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  memoryAccess file(std::as_bytes(std::span(data, size)));
  auto reader = zipReader::open(file);
  if (!reader) return 0;
  std::array<std::byte, 4096> buf;
  for (size_t i = 0; i < reader->entries().size(); ++i) {
    auto entry = reader->openEntry(i);
    if (!entry) continue;
    // A hostile entry may claim any size; its reader must stop at that size.
    for (uint64_t total = 0;;) {
      readResult r = (*entry)->read(buf);
      total += r.n;
      if (total > reader->entries()[i].size + buf.size()) __builtin_trap();
      if (r.err) break;
    }
  }
  return 0;
}
