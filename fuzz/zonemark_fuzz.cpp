// A download mark comes from the examined machine: whatever the bytes, the record holds
// valid texts, values below their bound, and the file's own entries unless the mark names them.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "base/text.h"
#include "collectors/traces/zonemark.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  download record = downloadRecord("C:\\f.exe", "2024-01-31T14:25:02Z", std::as_bytes(std::span(data, size)));
  if (!record.contains("file") || !record.contains("modified")) std::abort();
  for (const auto& [key, value] : record) {
    if (validUTF8(key) != key || validUTF8(value) != value) std::abort();
    if (value.size() >= zoneValueMax) std::abort();
    if (lower(key) != key) std::abort();
  }
  return 0;
}
