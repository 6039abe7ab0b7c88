#include "package/deflate.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>

#include "base/text.h"

namespace {

// ISA-L codes the matches it found in a buffer before it writes them as a block with its
// own Huffman codes, so the buffer's size is the block size. Blocks of 16 Ki matches, a
// quarter of ISA-L's default, follow the parts of a program file (code, tables, resources)
// closely enough to make them 1.5% smaller; logs come out the same, at a few percent of speed.
uint32_t levelBufferSize(int level) {
  switch (level) {
    case 1:
      return ISAL_DEF_LVL1_SMALL;
    case 2:
      return ISAL_DEF_LVL2_SMALL;
    case 3:
      return ISAL_DEF_LVL3_SMALL;
    default:
      return 0;
  }
}

// ISA-L counts in 32 bits; a call is kept well inside that.
constexpr size_t callLimit = size_t{1} << 30;

}  // namespace

uint32_t crc32(uint32_t crc, std::span<const std::byte> data) {
  return crc32_gzip_refl(crc, reinterpret_cast<const unsigned char*>(data.data()), data.size());
}

struct pieceDeflater::state {
  int level = 0;
  std::vector<uint8_t> levelBuffer;
  isal_zstream stream{};
  // ISA-L's output, kept from piece to piece: a vector would clear its room before every use.
  std::unique_ptr<std::byte[]> scratch;
  size_t scratchSize = 0;
};

pieceDeflater::pieceDeflater(int level) : st_(std::make_unique<state>()) {
  st_->level = std::clamp(level, ISAL_DEF_MIN_LEVEL, ISAL_DEF_MAX_LEVEL);
  st_->levelBuffer.resize(levelBufferSize(st_->level));
}
pieceDeflater::~pieceDeflater() = default;
pieceDeflater::pieceDeflater(pieceDeflater&&) noexcept = default;
pieceDeflater& pieceDeflater::operator=(pieceDeflater&&) noexcept = default;

status pieceDeflater::deflate(std::span<const std::byte> window, std::span<const std::byte> data, bool last,
                              std::vector<std::byte>& out) {
  if (data.size() > callLimit) return fail("a deflate piece is too large");
  isal_zstream& s = st_->stream;
  isal_deflate_init(&s);
  s.level = static_cast<uint32_t>(st_->level);
  s.level_buf = st_->levelBuffer.empty() ? nullptr : st_->levelBuffer.data();
  s.level_buf_size = static_cast<uint32_t>(st_->levelBuffer.size());
  s.gzip_flag = IGZIP_DEFLATE;
  s.end_of_stream = last ? 1 : 0;
  // A sync flush ends the piece's output on a byte boundary, after an empty stored block, so
  // the next piece's output can follow it as the same stream goes on.
  s.flush = last ? NO_FLUSH : SYNC_FLUSH;
  window = window.last(std::min(window.size(), deflateWindow));
  if (!window.empty()) {
    auto* w = reinterpret_cast<uint8_t*>(const_cast<std::byte*>(window.data()));
    if (isal_deflate_set_dict(&s, w, static_cast<uint32_t>(window.size())) != COMP_OK)
      return fail("cannot prime deflate with the window");
  }
  s.next_in = reinterpret_cast<uint8_t*>(const_cast<std::byte*>(data.data()));
  s.avail_in = static_cast<uint32_t>(data.size());

  // Room for data that does not shrink, which ISA-L then stores, and the block headers.
  size_t room = data.size() + data.size() / 16 + 1024;
  // No piece deflates to more than that, and a bit: a library that went on giving would fill
  // the memory instead of ending.
  const size_t most = out.size() + 2 * room + 64 * 1024;
  for (int idle = 0;;) {
    if (st_->scratchSize < room) {
      st_->scratch.reset(new std::byte[room]);
      st_->scratchSize = room;
    }
    s.next_out = reinterpret_cast<uint8_t*>(st_->scratch.get());
    s.avail_out = static_cast<uint32_t>(room);
    uint32_t inBefore = s.avail_in;
    int rc = isal_deflate(&s);
    if (rc != COMP_OK) return fail(strf("deflate failed (ISA-L error %d)", rc));
    size_t produced = room - s.avail_out;
    out.insert(out.end(), st_->scratch.get(), st_->scratch.get() + produced);
    bool complete = last ? s.internal_state.state == ZSTATE_END
                         : s.avail_in == 0 && s.internal_state.state == ZSTATE_NEW_HDR;
    if (complete) return {};
    if (out.size() > most) return fail("deflate gave more than a piece can make");
    // Output space ran out, or ISA-L wants more of it than was left; a call that takes and
    // gives nothing twice in a row would never end.
    idle = produced == 0 && s.avail_in == inBefore ? idle + 1 : 0;
    if (idle > 1) return fail("deflate made no progress");
    room = std::max<size_t>(64 * 1024, data.size() / 4);
  }
}

struct inflater::state {
  inflate_state s;  // isal_inflate_init sets what it reads; its buffers need no clearing
};

inflater::inflater() : st_(new state) {
  isal_inflate_init(&st_->s);
  st_->s.crc_flag = ISAL_DEFLATE;  // raw deflate: ZIP keeps the CRC-32 itself
}
inflater::~inflater() = default;
inflater::inflater(inflater&&) noexcept = default;
inflater& inflater::operator=(inflater&&) noexcept = default;

result<inflater::step> inflater::inflate(std::span<const std::byte> in, std::span<std::byte> out) {
  inflate_state& s = st_->s;
  in = in.first(std::min(in.size(), callLimit));
  out = out.first(std::min(out.size(), callLimit));
  s.next_in = reinterpret_cast<uint8_t*>(const_cast<std::byte*>(in.data()));
  s.avail_in = static_cast<uint32_t>(in.size());
  s.next_out = reinterpret_cast<uint8_t*>(out.data());
  s.avail_out = static_cast<uint32_t>(out.size());
  int rc = isal_inflate(&s);
  if (rc < 0) return fail(strf("compressed data is broken (ISA-L error %d)", rc));
  return step{in.size() - s.avail_in, out.size() - s.avail_out, s.block_state == ISAL_BLOCK_FINISH};
}
