#include "package/sink.h"

#include <algorithm>
#include <cstring>

status memorySink::write(std::span<const std::byte> bytes) {
  data.insert(data.end(), bytes.begin(), bytes.end());
  return {};
}

status bufferedSink::write(std::span<const std::byte> data) {
  while (!data.empty()) {
    if (used_ == 0 && data.size() >= buf_.size()) return next_.write(data);
    size_t n = std::min(buf_.size() - used_, data.size());
    std::memcpy(buf_.data() + used_, data.data(), n);
    used_ += n;
    data = data.subspan(n);
    if (used_ == buf_.size()) {
      if (auto done = flush(); !done) return done;
    }
  }
  return {};
}

status bufferedSink::flush() {
  if (used_ == 0) return {};
  auto done = next_.write(std::span(buf_.data(), used_));
  if (done) used_ = 0;
  return done;
}
