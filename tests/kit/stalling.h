#pragma once
// A source that stands for a file on a dying disk: it gives its head, then holds the next
// read until the test releases it, so that nothing outlives the test.

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>

#include "base/source.h"

class stallingSource : public source {
 public:
  explicit stallingSource(std::string head) : head_(std::move(head)) {}
  readResult read(std::span<std::byte> buf) override {
    if (!head_.empty()) {
      size_t n = std::min(buf.size(), head_.size());
      std::memcpy(buf.data(), head_.data(), n);
      head_.erase(0, n);
      return {n, {}};
    }
    std::unique_lock lock(mu_);
    released_.wait(lock, [&] { return isReleased_; });
    return {0, endOfData()};
  }
  void release() {
    std::lock_guard lock(mu_);
    isReleased_ = true;
    released_.notify_all();
  }

 private:
  std::string head_;
  std::mutex mu_;
  std::condition_variable released_;
  bool isReleased_ = false;
};
