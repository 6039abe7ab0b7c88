#include "collect/filehash.h"

#include <algorithm>
#include <mutex>
#include <optional>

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

std::optional<hashes> cached(run& r, const std::string& key) {
  std::lock_guard lock(r.mu);
  if (auto hit = r.hashes.find(key); hit != r.hashes.end()) return hit->second;
  return std::nullopt;
}

// The three digests of everything written, or nothing when one could not be made.
class digests {
 public:
  digests()
      : md5(digest::hash(hashKind::md5)),
        sha1(digest::hash(hashKind::sha1)),
        sha256(digest::hash(hashKind::sha256)) {}
  bool usable() const { return md5 && sha1 && sha256; }
  void write(std::span<const std::byte> piece) {
    md5->write(piece);
    sha1->write(piece);
    sha256->write(piece);
  }
  std::optional<hashes> sums() const {
    auto md5Sum = md5->sum();
    auto sha1Sum = sha1->sum();
    auto sha256Sum = sha256->sum();
    if (!md5Sum || !sha1Sum || !sha256Sum) return std::nullopt;
    return hashes{hexText(*md5Sum), hexText(*sha1Sum), hexText(*sha256Sum)};
  }

 private:
  result<digest> md5, sha1, sha256;
};

// Reads the opened file once: its head, and its digests unless they are known already or the
// file is too large for them. What is digested is kept under key.
headAndHashes readOnce(run& r, result<openedFile> opened, const std::string& key, std::optional<hashes> known,
                       const fileStat& info, size_t headSize, const wantedFor& wanted, int64_t largest) {
  headAndHashes got;
  std::optional<bool> want;
  std::optional<digests> pass;
  std::optional<error> err;
  if (opened) {
    // The size the open tells also shows a file that grew past the bound since info was taken.
    int64_t size = opened->info.size;
    if (!known && info.size <= largest && size <= largest) pass.emplace();
    if (pass && !pass->usable()) pass.reset();
    // The file as it was when opened: its end then comes with its last bytes, and what is
    // appended meanwhile is left out.
    int64_t bound = pass ? size : static_cast<int64_t>(headSize);
    auto take = [&](std::span<const std::byte> piece) {
      size_t more = std::min(piece.size(), headSize - got.head.size());
      got.head.append(reinterpret_cast<const char*>(piece.data()), more);
      if (!want && got.head.size() == headSize) want = wanted(got.head);
      if (want && !*want) return false;
      if (!pass) return got.head.size() < headSize;
      pass->write(piece);
      return true;
    };
    err = readPatiently(std::make_shared<fileSlice>(std::move(opened->file), bound), hashWait,
                        r.stopAll.get_token(), take);
  }
  if (!want) want = wanted(got.head);
  if (!*want) return got;
  if (known) {
    got.sums = *known;
    return got;
  }
  if (!pass || err) return got;
  auto sums = pass->sums();
  if (!sums) return got;
  got.sums = *sums;
  std::lock_guard lock(r.mu);
  r.hashes[key] = *sums;
  return got;
}

bool always(std::string_view) { return true; }

}  // namespace

hashes hash(run& r, const std::string& path, const fileStat& info, int64_t largest) {
  std::string key = cacheKey(path, info);
  if (auto known = cached(r, key)) return *known;
  if (info.size > largest) return {};
  return readOnce(r, openRegular(path), key, std::nullopt, info, 0, always, largest).sums;
}

headAndHashes hashWithHead(run& r, const sysPath& path, const fileStat& info, size_t headSize,
                           const wantedFor& wanted, int64_t largest) {
  std::string key = cacheKey(path.text, info);
  return readOnce(r, openRegular(path), key, cached(r, key), info, headSize, wanted, largest);
}
