#include "package/deflatedtext.h"

#include <algorithm>

namespace {

std::span<const std::byte> bytesOf(std::string_view text) { return std::as_bytes(std::span(text)); }

class inflatingReader final : public source {
 public:
  explicit inflatingReader(std::vector<std::byte> deflated) : deflated_(std::move(deflated)) {}

  readResult read(std::span<std::byte> buf) override {
    while (!ended_) {
      auto step = in_.inflate(std::span(deflated_).subspan(at_), buf);
      if (!step) return {0, step.error()};
      at_ += step->used;
      ended_ = step->ended;
      if (step->produced > 0) return {step->produced, std::nullopt};
      if (step->used == 0) return {0, error{{}, {}, 0, "the kept text ends before its last block"}};
    }
    return {0, endOfData()};
  }

 private:
  std::vector<std::byte> deflated_;
  inflater in_;
  size_t at_ = 0;
  bool ended_ = false;
};

}  // namespace

deflatedText::deflatedText(size_t largest) : largest_(largest) {}

bool deflatedText::append(std::string_view text) {
  if (full_ || failed_) return false;
  pending_ += text;
  size_ += text.size();
  if (pending_.size() >= pieceSize) {
    if (auto done = deflatePending(false); !done) failed_ = done.error();
    full_ = deflated_.size() >= largest_;
  }
  return true;
}

status deflatedText::deflatePending(bool last) {
  auto done = deflater_.deflate(bytesOf(window_), bytesOf(pending_), last, deflated_);
  if (!done) return done;
  // The next piece may refer back into the end of this one.
  window_ += pending_;
  if (window_.size() > deflateWindow) window_.erase(0, window_.size() - deflateWindow);
  pending_.clear();
  return {};
}

result<std::unique_ptr<source>> deflatedText::reader() && {
  if (failed_) return std::unexpected(*failed_);
  if (auto done = deflatePending(true); !done) return std::unexpected(done.error());
  return std::make_unique<inflatingReader>(std::move(deflated_));
}
