#pragma once

#include "package/sink.h"

// Takes everything and keeps only the count, so a benchmark measures the work before it.
class countingSink : public sink {
 public:
  status write(std::span<const std::byte> data) override {
    count += data.size();
    return {};
  }
  size_t count = 0;
};
