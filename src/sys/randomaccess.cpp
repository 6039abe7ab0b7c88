#include "sys/randomaccess.h"

#include <algorithm>
#include <cstring>

result<size_t> memoryAccess::readAt(int64_t offset, std::span<std::byte> buf) {
  if (offset < 0) return fail("read before the start of the data");
  if (static_cast<uint64_t>(offset) >= data_.size()) return 0;
  size_t n = std::min(buf.size(), data_.size() - static_cast<size_t>(offset));
  std::memcpy(buf.data(), data_.data() + offset, n);
  return n;
}
