#include "package/randomaccess.h"
#include "sys/file.h"

result<size_t> fileAccess::readAt(int64_t offset, std::span<std::byte> buf) {
  if (offset < 0) return fail("read before the start of the file");
  if (auto moved = file_.seek(offset); !moved) return std::unexpected(moved.error());
  size_t got = 0;
  while (got < buf.size()) {
    readResult r = file_.read(buf.subspan(got));
    got += r.n;
    if (atEnd(r.err)) break;
    if (r.err) return std::unexpected(*r.err);
    if (r.n == 0) break;
  }
  return got;
}

result<int64_t> fileAccess::size() {
  auto st = file_.info();
  if (!st) return std::unexpected(st.error());
  return st->size;
}
