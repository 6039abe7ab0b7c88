#include "collect/readfile.h"

#include <vector>

#include "collect/fileslice.h"
#include "sys/patient.h"
#include "win/paths.h"

namespace {

constexpr size_t pieceSize = 128 * 1024;

fileBytes readInto(std::shared_ptr<source> r, std::chrono::nanoseconds wait) {
  fileBytes got;
  got.err = readPatiently(std::move(r), wait, {}, [&](std::span<const std::byte> piece) {
    got.data.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    return true;
  });
  return got;
}

fileBytes startOf(result<openedFile> opened, int64_t max, std::chrono::nanoseconds wait) {
  if (!opened) return {{}, opened.error()};
  return readInto(std::make_shared<fileSlice>(std::move(opened->file), max), wait);
}

}  // namespace

std::optional<error> readPatiently(std::shared_ptr<source> r, std::chrono::nanoseconds wait, anyStop stop,
                                   const std::function<bool(std::span<const std::byte>)>& take) {
  patient p(std::move(r), wait, std::move(stop));
  std::vector<std::byte> buf(pieceSize);
  for (;;) {
    readResult got = p.Read(buf);
    if (got.n > 0 && !take(std::span<const std::byte>(buf).first(got.n))) return std::nullopt;
    if (atEnd(got.err)) return std::nullopt;
    if (got.err) return got.err;
  }
}

fileBytes small(const std::string& path, int64_t max, std::chrono::nanoseconds wait) {
  return startOf(openRegular(path), max, wait);
}

fileBytes small(const sysPath& path, int64_t max, std::chrono::nanoseconds wait) {
  return startOf(openRegular(path), max, wait);
}

fileBytes tail(const std::string& path, int64_t n, std::chrono::nanoseconds wait) {
  auto opened = openRegular(path);
  if (!opened) return {{}, opened.error()};
  if (n < 0) n = 0;
  int64_t size = opened->info.size;
  if (n < size) {
    if (auto moved = opened->file.seek(size - n); !moved) return {{}, moved.error()};
  }
  fileBytes got = readInto(std::make_shared<fileSlice>(std::move(opened->file), n), wait);
  if (size > n) {
    size_t lineEnd = got.data.find('\n');
    if (lineEnd != std::string::npos) got.data.erase(0, lineEnd + 1);
  }
  return got;
}
