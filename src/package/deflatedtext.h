#pragma once
// Text that grows a line at a time and waits in memory, deflated, until it goes into the
// package whole. The records of a large database (a server's resource usage database reaches
// a gigabyte) take a tenth of their size this way, and the package, which writes one entry
// at a time, is held only for the copy at the end, not for the length of the read.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/source.h"
#include "package/deflate.h"

class deflatedText {
 public:
  // largest: the deflated bytes that may be kept; past it, text is refused.
  explicit deflatedText(size_t largest);

  // Appends the text whole, or nothing once the bound is reached (false then).
  bool append(std::string_view text);
  // The bytes of text taken so far.
  uint64_t size() const { return size_; }

  // Gives the text back, inflated as it is read. Ends the appending; the reader owns the
  // deflated bytes.
  result<std::unique_ptr<source>> reader() &&;

 private:
  status deflatePending(bool last);

  // Text is deflated in pieces of this size: big enough that the deflater runs at its
  // speed, small beside the deflated text.
  static constexpr size_t pieceSize = size_t{1} << 20;

  size_t largest_;
  uint64_t size_ = 0;
  bool full_ = false;
  std::optional<error> failed_;
  pieceDeflater deflater_{1};
  std::string pending_, window_;
  std::vector<std::byte> deflated_;
};
