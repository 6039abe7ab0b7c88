#include <algorithm>
#include <cstring>

#include "sys/randomaccess.h"

namespace {
// Large enough that copying a big file costs few system calls, small enough to keep.
constexpr size_t blockBytes = 1 << 20;
}  // namespace

sectorAccess::sectorAccess(std::unique_ptr<randomAccess> device, uint32_t sector, int64_t size)
    : device_(std::move(device)), sector_(sector == 0 ? 512 : sector), size_(size) {
  block_.resize(blockBytes / sector_ * sector_);
}

result<size_t> sectorAccess::fill(int64_t blockStart) {
  if (blockStart == blockStart_) return blockFill_;
  blockStart_ = -1;
  size_t want =
      static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(block_.size()), size_ - blockStart));
  // The device takes whole sectors only, also at its end.
  size_t whole = (want + sector_ - 1) / sector_ * sector_;
  auto got = device_->readAt(blockStart, std::span(block_).first(whole));
  if (!got) return got;
  blockStart_ = blockStart;
  blockFill_ = std::min(*got, want);
  return blockFill_;
}

result<size_t> sectorAccess::readAt(int64_t offset, std::span<std::byte> buf) {
  if (offset < 0) return fail("read before the start of the volume");
  size_t done = 0;
  while (done < buf.size() && offset + static_cast<int64_t>(done) < size_) {
    int64_t at = offset + static_cast<int64_t>(done);
    int64_t start = at / static_cast<int64_t>(block_.size()) * static_cast<int64_t>(block_.size());
    auto filled = fill(start);
    if (!filled) return std::unexpected(filled.error());
    size_t inside = static_cast<size_t>(at - start);
    if (inside >= *filled) break;
    size_t n = std::min(buf.size() - done, *filled - inside);
    std::memcpy(buf.data() + done, block_.data() + inside, n);
    done += n;
  }
  return done;
}
