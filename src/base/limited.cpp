#include "base/limited.h"

#include <algorithm>

size_t limited::Write(std::span<const std::byte> data) {
  size_t room = max - buf.size();
  size_t kept = std::min(room, data.size());
  if (kept == 0) return data.size();
  // Grown by doubling as usual, but never past max: a capped buffer must not hold twice its cap.
  size_t need = buf.size() + kept;
  if (need > buf.capacity()) buf.reserve(std::min(max, std::max(need, 2 * buf.capacity())));
  buf.insert(buf.end(), data.begin(), data.begin() + static_cast<ptrdiff_t>(kept));
  return data.size();
}

std::vector<std::byte> limited::take() {
  std::vector<std::byte> out;
  out.swap(buf);
  return out;
}
