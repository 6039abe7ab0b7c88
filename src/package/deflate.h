#pragma once
// Raw deflate and inflate, as ZIP entries hold them, and ZIP's CRC-32, through Intel's ISA-L:
// on the processors a collection meets it deflates several times as fast as zlib at the
// sizes of zlib's fast levels, and inflates faster too. What it writes is standard deflate.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/error.h"

// The bytes a piece of a stream may refer back to: the deflate window.
inline constexpr size_t deflateWindow = 32 * 1024;

// ZIP's (and gzip's) CRC-32 of data, continuing from crc; 0 starts a new one.
uint32_t crc32(uint32_t crc, std::span<const std::byte> data);

// Deflates the pieces of one stream each on its own, so that they can be deflated on several
// processors and their outputs joined in order, as parallel gzip tools do: a piece is primed
// with the window before it, so matches reach back across the joint as in one long run, and
// every piece but the last ends on a byte boundary with an empty stored block. One deflater
// keeps its work memory from piece to piece; it is not for use by several threads at once.
class pieceDeflater {
 public:
  // level: ISA-L's level, 0 (fastest) to 3 (smallest).
  explicit pieceDeflater(int level);
  ~pieceDeflater();
  pieceDeflater(pieceDeflater&&) noexcept;
  pieceDeflater& operator=(pieceDeflater&&) noexcept;

  // Appends the deflated form of data to out. window: the bytes right before data in the
  // stream (only its last deflateWindow bytes count), empty for the first piece. last: data
  // ends the stream, and its output carries the final block.
  status deflate(std::span<const std::byte> window, std::span<const std::byte> data, bool last,
                 std::vector<std::byte>& out);

 private:
  struct state;
  std::unique_ptr<state> st_;
};

// Inflates one raw deflate stream that arrives in pieces.
class inflater {
 public:
  inflater();
  ~inflater();
  inflater(inflater&&) noexcept;
  inflater& operator=(inflater&&) noexcept;

  struct step {
    size_t used = 0;      // bytes of input taken
    size_t produced = 0;  // bytes written to out
    bool ended = false;   // the final block is complete
  };
  // Takes what it can of in and fills out; what is not taken must be offered again. Fails on
  // data that is no deflate stream.
  result<step> inflate(std::span<const std::byte> in, std::span<std::byte> out);

 private:
  struct state;
  std::unique_ptr<state> st_;
};
