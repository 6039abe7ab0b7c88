#include "collect/filehash.h"

#include <mutex>

#include "base/text.h"
#include "collect/fileslice.h"
#include "collect/readfile.h"
#include "engine/run.h"
#include "package/crypto.h"
#include "win/paths.h"

namespace {

std::string cacheKey(const std::string& path, const fileStat& info) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(info.modified.time_since_epoch()).count();
  return strf("%s|%lld|%lld", path.c_str(), static_cast<long long>(info.size), static_cast<long long>(ns));
}

// The three digests of everything r yields up to `largest` bytes; nothing when the read
// fails or brings more than that.
std::optional<hashes> digestsOf(std::shared_ptr<source> r, int64_t largest, anyStop stop) {
  auto md5 = digest::hash(hashKind::md5);
  auto sha1 = digest::hash(hashKind::sha1);
  auto sha256 = digest::hash(hashKind::sha256);
  if (!md5 || !sha1 || !sha256) return std::nullopt;
  int64_t count = 0;
  auto err = readPatiently(std::move(r), hashWait, std::move(stop), [&](std::span<const std::byte> piece) {
    count += static_cast<int64_t>(piece.size());
    md5->write(piece);
    sha1->write(piece);
    sha256->write(piece);
  });
  if (err || count > largest) return std::nullopt;
  auto md5Sum = md5->sum();
  auto sha1Sum = sha1->sum();
  auto sha256Sum = sha256->sum();
  if (!md5Sum || !sha1Sum || !sha256Sum) return std::nullopt;
  return hashes{hexText(*md5Sum), hexText(*sha1Sum), hexText(*sha256Sum)};
}

}  // namespace

hashes hash(run& r, const std::string& path, const fileStat& info, int64_t largest) {
  std::string key = cacheKey(path, info);
  {
    std::lock_guard lock(r.mu);
    if (auto hit = r.hashes.find(key); hit != r.hashes.end()) return hit->second;
  }
  if (info.size > largest) return {};
  auto opened = openRegular(path);
  if (!opened) return {};
  // One byte beyond the bound shows a file that grew past it since info was taken.
  auto reader = std::make_shared<fileSlice>(std::move(opened->file), largest + 1);
  auto sums = digestsOf(std::move(reader), largest, r.stopAll.get_token());
  if (!sums) return {};
  std::lock_guard lock(r.mu);
  r.hashes[key] = *sums;
  return *sums;
}
