// The compatibility cache comes from the examined machine: whatever the bytes, the parse
// ends within its bound with valid texts no longer than the data could hold.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "base/text.h"
#include "collectors/traces/shimcache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto records = shimcache(std::as_bytes(std::span(data, size)));
  if (records.size() > shimcacheMax) std::abort();
  for (const started& r : records) {
    if (validUTF8(r.Path) != r.Path || r.Path.size() > size * 3 / 2) std::abort();
    if (!r.Time.empty() && r.Time.size() != 20) std::abort();
  }
  return 0;
}
