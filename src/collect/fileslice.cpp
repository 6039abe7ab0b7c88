#include "collect/fileslice.h"

#include <algorithm>

fileSlice::fileSlice(osFile file, int64_t bound)
    : file_(std::move(file)), left_(std::max<int64_t>(bound, 0)) {}

readResult fileSlice::read(std::span<std::byte> buf) {
  if (left_ == 0) return {0, endOfData()};
  size_t want = static_cast<size_t>(std::min<int64_t>(left_, static_cast<int64_t>(buf.size())));
  readResult got = file_.read(buf.first(want));
  got.n = std::min(got.n, want);
  left_ -= static_cast<int64_t>(got.n);
  // The end comes with the last bytes: a waiting reader then needs no further round to learn it.
  if (left_ == 0 && !got.err) got.err = endOfData();
  return got;
}
