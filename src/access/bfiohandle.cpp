#include "access/bfiohandle.h"

#include <cstdio>

namespace {

// The I/O layer's view of our randomAccess: a position moved by seek, reads at it.
struct ioState {
  randomAccess* in;
  int64_t size;
  int64_t pos = 0;
};

int ioFree(intptr_t** io, intptr_t**) {
  delete reinterpret_cast<ioState*>(*io);
  *io = nullptr;
  return 1;
}
int ioClone(intptr_t** to, intptr_t* from, intptr_t**) {
  *to = reinterpret_cast<intptr_t*>(new ioState(*reinterpret_cast<ioState*>(from)));
  return 1;
}
int ioOpen(intptr_t*, int, intptr_t**) { return 1; }
int ioClose(intptr_t*, intptr_t**) { return 0; }
ssize_t ioRead(intptr_t* io, uint8_t* buf, size_t size, intptr_t**) {
  auto* s = reinterpret_cast<ioState*>(io);
  auto got = s->in->readAt(s->pos, std::span(reinterpret_cast<std::byte*>(buf), size));
  if (!got) return -1;
  s->pos += static_cast<int64_t>(*got);
  return static_cast<ssize_t>(*got);
}
ssize_t ioWrite(intptr_t*, const uint8_t*, size_t, intptr_t**) { return -1; }
int64_t ioSeek(intptr_t* io, int64_t offset, int whence, intptr_t**) {
  auto* s = reinterpret_cast<ioState*>(io);
  int64_t base = whence == SEEK_CUR ? s->pos : whence == SEEK_END ? s->size : 0;
  // An offset from damaged data may be anything; the sum must not overflow.
  if (offset < -base || offset > INT64_MAX - base) return -1;
  s->pos = base + offset;
  return s->pos;
}
int ioExists(intptr_t*, intptr_t**) { return 1; }
int ioIsOpen(intptr_t*, intptr_t**) { return 1; }
int ioSize(intptr_t* io, uint64_t* size, intptr_t**) {
  *size = static_cast<uint64_t>(reinterpret_cast<ioState*>(io)->size);
  return 1;
}

}  // namespace

result<intptr_t*> bfioHandleOver(randomAccess& in, bfioInitialize initialize, const bfioFailure& failed) {
  auto size = in.size();
  if (!size) return std::unexpected(size.error());
  intptr_t* io = nullptr;
  intptr_t* err = nullptr;
  auto* state = new ioState{&in, *size};
  if (initialize(&io, reinterpret_cast<intptr_t*>(state), ioFree, ioClone, ioOpen, ioClose, ioRead, ioWrite,
                 ioSeek, ioExists, ioIsOpen, ioSize, 1, &err) != 1) {
    delete state;
    return std::unexpected(failed(err));
  }
  return io;
}
