#include "sys/file.h"
#include "sys/randomaccess.h"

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

namespace {
class ownedFileAccess : public randomAccess {
 public:
  explicit ownedFileAccess(osFile file) : file_(std::move(file)), access_(file_) {}
  result<size_t> readAt(int64_t offset, std::span<std::byte> buf) override {
    return access_.readAt(offset, buf);
  }
  result<int64_t> size() override { return access_.size(); }

 private:
  osFile file_;
  fileAccess access_;
};
}  // namespace

result<std::unique_ptr<randomAccess>> openFileAccess(const std::string& path) {
  auto file = osFile::openRead(path);
  if (!file) return std::unexpected(file.error());
  return std::unique_ptr<randomAccess>(std::make_unique<ownedFileAccess>(std::move(*file)));
}
