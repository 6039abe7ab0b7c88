#include "package/unseal.h"

#include <vector>

#include "package/lectr.h"
#include "package/randomaccess.h"
#include "package/sealed.h"

namespace {
constexpr size_t piece = 256 * 1024;

std::unexpected<error> notPackage() { return fail("this is not a package of this program"); }
std::unexpected<error> damaged() { return fail("the package is damaged or was changed"); }

uint64_t little(std::span<const std::byte> b, size_t at, size_t width) {
  uint64_t v = 0;
  for (size_t i = 0; i < width; ++i) v |= static_cast<uint64_t>(b[at + i]) << (8 * i);
  return v;
}

// Reads exactly buf.size() bytes at offset, or fails.
bool readFull(fileAccess& f, int64_t offset, std::span<std::byte> buf) {
  auto got = f.readAt(offset, buf);
  return got && *got == buf.size();
}
// The data alone would open, but a package cut or changed after its authentication code
// is no longer what the collector wrote, and 7-Zip would refuse it: so the records that
// follow the code must stand where the writer puts them, and the comment fill the rest.
bool trailerIntact(fileAccess& f, int64_t at, int64_t size) {
  using namespace entryLayout;
  constexpr int64_t records = centralDirectorySize + zip64EndSize + zip64LocatorSize + endRecordSize;
  if (size < at + records) return false;
  std::array<std::byte, records> tail{};
  if (!readFull(f, at, tail)) return false;
  const size_t zip64End = centralDirectorySize, locator = zip64End + zip64EndSize,
               end = locator + zip64LocatorSize;
  return little(tail, 0, 4) == 0x02014b50 && little(tail, zip64End, 4) == 0x06064b50 &&
         little(tail, locator, 4) == 0x07064b50 && little(tail, end, 4) == 0x06054b50 &&
         static_cast<int64_t>(little(tail, end + 20, 2)) == size - at - records;
}
}  // namespace

status unseal(osFile& package, std::string_view password, sink& out) {
  fileAccess f(package);
  std::array<std::byte, 30> local{};
  if (!readFull(f, 0, local) || little(local, 0, 4) != 0x04034b50 ||
      little(local, 8, 2) != entryLayout::methodAES)
    return notPackage();
  int64_t nameLength = static_cast<int64_t>(little(local, 26, 2));
  int64_t extraLength = static_cast<int64_t>(little(local, 28, 2));
  std::vector<std::byte> extra(static_cast<size_t>(extraLength));
  if (!readFull(f, 30 + nameLength, extra)) return damaged();
  if (extra.size() < 20 || little(extra, 0, 2) != 0x0001) return notPackage();

  uint64_t compressed = little(extra, 12, 8);
  int64_t saltAt = 30 + nameLength + extraLength;
  auto size = f.size();
  if (!size || compressed < static_cast<uint64_t>(entryLayout::overhead) || *size < saltAt ||
      compressed > static_cast<uint64_t>(*size - saltAt))
    return damaged();

  std::array<std::byte, entryLayout::saltSize + entryLayout::verifySize> saltAndValue{};
  if (!readFull(f, saltAt, saltAndValue)) return damaged();
  auto k = keys(password, std::span(saltAndValue).first(entryLayout::saltSize));
  if (!k) return std::unexpected(k.error());
  if (!std::equal(k->verify.begin(), k->verify.end(), saltAndValue.begin() + entryLayout::saltSize))
    return fail("the password is wrong");

  int64_t at = saltAt + static_cast<int64_t>(saltAndValue.size());
  uint64_t left = compressed - static_cast<uint64_t>(entryLayout::overhead);
  std::vector<std::byte> buf(piece);
  while (left > 0) {
    auto chunk = std::span(buf).first(static_cast<size_t>(std::min<uint64_t>(left, piece)));
    auto got = f.readAt(at, chunk);
    if (!got) return std::unexpected(got.error());
    if (*got != chunk.size()) return damaged();
    k->mac.write(chunk);
    if (auto done = k->ctr.xorKeyStream(chunk); !done) return done;
    if (auto done = out.write(chunk); !done) return done;
    at += static_cast<int64_t>(chunk.size());
    left -= chunk.size();
  }

  std::array<std::byte, entryLayout::macSize> code{};
  auto mac = k->mac.sum();
  if (!readFull(f, at, code) || !mac || !std::equal(code.begin(), code.end(), mac->begin())) return damaged();
  if (!trailerIntact(f, at + entryLayout::macSize, *size)) return damaged();
  return {};
}
