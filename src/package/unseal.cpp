#include "package/unseal.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/bytereader.h"
#include "package/ahead.h"
#include "package/lectr.h"
#include "package/sealed.h"
#include "package/zipformat.h"

namespace {
constexpr size_t piece = 256 * 1024;
constexpr size_t pieces = 4;

std::unexpected<error> notPackage() { return fail("this is not a package of this program"); }
std::unexpected<error> damaged() { return fail("the package is damaged or was changed"); }

// Reads exactly buf.size() bytes at offset, or fails.
bool readFull(randomAccess& f, int64_t offset, std::span<std::byte> buf) {
  return offset >= 0 && zip::readFull(f, static_cast<uint64_t>(offset), buf).has_value();
}

// The data alone would open, but a package cut or changed after its authentication code
// is no longer what the collector wrote, and 7-Zip would refuse it: so the records that
// follow the code must stand where the writer puts them, and the comment fill the rest.
bool trailerIntact(randomAccess& f, int64_t directoryAt) {
  using namespace entryLayout;
  std::array<std::byte, 4> signature{};
  if (!readFull(f, directoryAt, signature) || byteReader(signature).u32() != zip::centralSignature)
    return false;
  const auto zip64EndAt = static_cast<uint64_t>(directoryAt + centralDirectorySize);
  auto end = zip::findEnd(f, zip::afterComment::nothing);
  if (!end || end->offset != zip64EndAt + zip64EndSize + zip64LocatorSize) return false;
  auto end64 = zip::findZip64End(f, *end);
  return end64 && end64->offset == zip64EndAt &&
         end64->directoryOffset == static_cast<uint64_t>(directoryAt) &&
         end64->directorySize == static_cast<uint64_t>(centralDirectorySize);
}
}  // namespace

status unseal(randomAccess& f, std::string_view password, sink& out) {
  using namespace entryLayout;
  std::array<std::byte, localHeaderSize> local{};
  if (!readFull(f, 0, local)) return notPackage();
  byteReader h(local);
  uint32_t signature = h.u32();
  h.skip(4);  // version, flags
  uint16_t method = h.u16();
  h.skip(16);  // time, date, CRC-32, both sizes
  int64_t nameLength = h.u16();
  int64_t extraLength = h.u16();
  if (signature != zip::localSignature || method != methodAES) return notPackage();

  std::vector<std::byte> extra(static_cast<size_t>(extraLength));
  if (!readFull(f, localHeaderSize + nameLength, extra)) return damaged();
  byteReader x(extra);
  uint16_t field = x.u16();
  x.skip(10);  // data size, uncompressed size
  uint64_t compressed = x.u64();
  if (x.failed || field != zip::zip64Field) return notPackage();

  int64_t saltAt = localHeaderSize + nameLength + extraLength;
  auto size = f.size();
  if (!size || compressed < static_cast<uint64_t>(overhead) || *size < saltAt ||
      compressed > static_cast<uint64_t>(*size - saltAt))
    return damaged();

  std::array<std::byte, saltSize + verifySize> saltAndValue{};
  if (!readFull(f, saltAt, saltAndValue)) return damaged();
  auto k = keys(password, std::span(saltAndValue).first(saltSize));
  if (!k) return std::unexpected(k.error());
  if (!std::equal(k->verify.begin(), k->verify.end(), saltAndValue.begin() + saltSize))
    return fail("the password is wrong");

  int64_t at = saltAt + static_cast<int64_t>(saltAndValue.size());
  const uint64_t length = compressed - static_cast<uint64_t>(overhead);
  // Reading and authenticating run a few pieces ahead, on a thread of their own, while
  // this one decrypts and writes: the code is over the encrypted bytes, so neither waits
  // for the other.
  ahead encrypted(pieces, piece);
  encrypted.start([&](ahead::filler& fill) {
    for (uint64_t done = 0; done < length;) {
      auto buf = fill.buffer();
      if (!buf) return;
      auto chunk = buf->first(static_cast<size_t>(std::min<uint64_t>(length - done, buf->size())));
      auto got = f.readAt(at + static_cast<int64_t>(done), chunk);
      if (!got) return fill.publish(0, 0, got.error());
      if (*got != chunk.size()) return fill.publish(0, 0, damaged().error());
      k->mac.write(chunk);
      done += chunk.size();
      fill.publish(0, chunk.size());
    }
    fill.publish(0, 0, endOfData());
  });
  for (;;) {
    ahead::chunk c = encrypted.next();
    if (!c.data.empty()) {
      if (auto done = k->ctr.xorKeyStream(c.data); !done) return done;
      if (auto done = out.write(c.data); !done) return done;
    }
    if (atEnd(c.ending)) break;
    if (c.ending) return std::unexpected(*c.ending);
    if (c.finished) return damaged();
  }
  encrypted.stop();  // the code is complete once the reading has returned
  at += static_cast<int64_t>(length);

  std::array<std::byte, macSize> code{};
  auto mac = k->mac.sum();
  if (!readFull(f, at, code) || !mac || !std::equal(code.begin(), code.end(), mac->begin())) return damaged();
  if (!trailerIntact(f, at + macSize)) return damaged();
  return {};
}

status unseal(osFile& package, std::string_view password, sink& out) {
  fileAccess f(package);
  return unseal(f, password, out);
}
