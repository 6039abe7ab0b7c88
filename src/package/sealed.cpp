#include "package/sealed.h"

#include <algorithm>

#include "base/stamp.h"

using namespace entryLayout;

namespace {

// Header ID 0x9901, 7 bytes: AE-2, vendor "AE", AES-256, the data itself stored.
constexpr std::array<std::byte, aesExtraSize> aesExtra = {
    std::byte{0x01}, std::byte{0x99}, std::byte{0x07}, std::byte{0x00}, std::byte{0x02}, std::byte{0x00},
    std::byte{'A'},  std::byte{'E'},  std::byte{0x03}, std::byte{0x00}, std::byte{0x00}};

constexpr size_t bufferSize = 64 * 1024;

}  // namespace

dosStamp dos(const std::tm& local) {
  int year = local.tm_year + 1900, month = local.tm_mon + 1, day = local.tm_mday;
  int hour = local.tm_hour, minute = local.tm_min, second = local.tm_sec;
  if (year < 1980) {
    year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  } else if (year > 2107) {
    year = 2107, month = 12, day = 31, hour = 23, minute = 59, second = 58;
  }
  return {static_cast<uint16_t>(second / 2 + minute * 32 + hour * 2048),
          static_cast<uint16_t>(day + month * 32 + (year - 1980) * 512)};
}

std::vector<std::byte> zip64(int64_t compressedSize, std::optional<int64_t> localHeaderOffset) {
  zip::byteWriter w;
  w.u16(zip::zip64Field);
  w.u16(localHeaderOffset ? 24 : 16);
  w.u64(static_cast<uint64_t>(std::max<int64_t>(compressedSize - overhead, 0)));
  w.u64(static_cast<uint64_t>(compressedSize));
  if (localHeaderOffset) w.u64(static_cast<uint64_t>(*localHeaderOffset));
  return std::move(w.bytes);
}

sealed::sealed(osFile& file, leCTR ctr, digest mac, dosStamp started)
    : f(&file), ctr(std::move(ctr)), mac(std::move(mac)), started(started), buf(bufferSize) {}

std::vector<std::byte> sealed::header(int64_t compressedSize) const {
  zip::byteWriter w;
  w.bytes.reserve(headerBlockSize);
  w.u32(zip::localSignature);
  w.u16(versionAES);
  w.u16(zip::flagEncrypted);  // the sizes are known at the end, so no data descriptor
  w.u16(methodAES);
  w.u16(started.time);
  w.u16(started.date);
  w.u32(0);  // AE-2 stores no CRC-32
  w.u32(zip::marker32);
  w.u32(zip::marker32);
  w.u16(name.size());
  w.u16(localZip64Size + aesExtraSize);
  w.append(name);
  w.append(zip64(compressedSize, std::nullopt));
  w.append(aesExtra);
  return std::move(w.bytes);
}

std::unexpected<error> sealed::breaks(error e) {
  broken = e;
  return std::unexpected(std::move(e));
}

status sealed::Write(std::span<const std::byte> data) {
  if (broken) return std::unexpected(*broken);
  if (finished) return fail("the package is finished already");
  while (!data.empty()) {
    std::span<std::byte> piece(buf.data(), std::min(data.size(), buf.size()));
    std::copy_n(data.begin(), piece.size(), piece.begin());
    if (auto done = ctr.xorKeyStream(piece); !done) return breaks(done.error());
    mac.write(piece);  // the scheme authenticates the encrypted bytes
    if (auto done = f->writeAll(piece); !done) return breaks(done.error());
    n += static_cast<int64_t>(piece.size());
    data = data.subspan(piece.size());
  }
  return {};
}

status sealed::Close(std::string_view comment) {
  if (broken) return std::unexpected(*broken);
  if (finished) return fail("the package is finished already");
  finished = true;

  auto code = mac.sum();
  if (!code) return std::unexpected(code.error());
  if (auto done = f->writeAll(std::span(*code).first(macSize)); !done) return done;

  int64_t compressed = n + overhead;
  if (comment.size() > maxComment) comment = {};
  int64_t centralOffset = dataOffset + n + macSize;

  zip::byteWriter w;
  w.bytes.reserve(centralDirectorySize + zip64EndSize + zip64LocatorSize + endRecordSize + comment.size());
  w.u32(zip::centralSignature);
  w.u16(versionAES);  // made by: upper byte 0, MS-DOS attributes
  w.u16(versionAES);
  w.u16(zip::flagEncrypted);
  w.u16(methodAES);
  w.u16(started.time);
  w.u16(started.date);
  w.u32(0);
  w.u32(zip::marker32);
  w.u32(zip::marker32);
  w.u16(name.size());
  w.u16(centralZip64Size + aesExtraSize);
  w.u16(0);  // entry comment
  w.u16(0);  // disk
  w.u16(0);  // internal attributes
  w.u32(0);  // external attributes
  w.u32(zip::marker32);
  w.append(name);
  w.append(zip64(compressed, 0));
  w.append(aesExtra);

  w.u32(zip::end64Signature);
  w.u64(zip64EndSize - 12);  // the record without its signature and this field
  w.u16(versionAES);
  w.u16(versionAES);
  w.u32(0);
  w.u32(0);
  w.u64(1);
  w.u64(1);
  w.u64(centralDirectorySize);
  w.u64(static_cast<uint64_t>(centralOffset));

  w.u32(zip::locatorSignature);
  w.u32(0);
  w.u64(static_cast<uint64_t>(centralOffset + centralDirectorySize));
  w.u32(1);

  w.u32(zip::endSignature);
  w.u16(0);
  w.u16(0);
  w.u16(1);
  w.u16(1);
  w.u32(centralDirectorySize);
  w.u32(zip::marker32);  // sends readers to the zip64 record
  w.u16(comment.size());
  w.append(comment);

  if (auto done = f->writeAll(w.bytes); !done) return done;
  if (auto done = f->writeAt(0, header(compressed)); !done) return done;
  return f->sync();
}

result<sealed> newSealed(osFile& file, std::string_view password, std::span<const std::byte> salt,
                         const std::tm& started) {
  if (salt.size() != saltSize) return fail("the salt must be 16 bytes");
  auto k = keys(password, salt);
  if (!k) return std::unexpected(k.error());
  sealed s(file, std::move(k->ctr), std::move(k->mac), dos(started));
  if (auto done = file.writeAll(s.header(0)); !done) return std::unexpected(done.error());
  std::vector<std::byte> start(salt.begin(), salt.end());
  start.insert(start.end(), k->verify.begin(), k->verify.end());
  if (auto done = file.writeAll(start); !done) return std::unexpected(done.error());
  return s;
}

result<sealed> newSealed(osFile& file, std::string_view password) {
  std::array<std::byte, saltSize> salt;
  if (auto drawn = randomBytes(salt); !drawn) return std::unexpected(drawn.error());
  return newSealed(file, password, salt, localFields(std::chrono::system_clock::now()).value_or(std::tm{}));
}
