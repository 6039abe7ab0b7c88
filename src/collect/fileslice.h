#pragma once

#include <cstdint>
#include <span>

#include "base/source.h"
#include "sys/file.h"

// An open file whose data ends after a byte count, even when the file goes on or grows
// while it is read. It owns the file: a waiting reader's task may hold it after its owner
// has given up, and whoever lets go of it last closes the file.
class fileSlice final : public source {
 public:
  fileSlice(osFile file, int64_t bound);
  readResult read(std::span<std::byte> buf) override;

 private:
  osFile file_;
  int64_t left_;
};
