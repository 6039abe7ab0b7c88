// The archive comment of the fuzzer's bytes, as open reads it before it asks for a secret.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "package/open.h"
#include "package/zipformat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  memoryAccess file(std::as_bytes(std::span(data, size)));
  std::string comment = readComment(file);
  if (comment.empty()) return 0;
  // A comment is what follows its end record, up to the end of the file.
  if (comment.size() > zip::longestComment || comment.size() + zip::endSize > size) __builtin_trap();
  if (std::memcmp(data + size - comment.size(), comment.data(), comment.size()) != 0) __builtin_trap();
  return 0;
}
