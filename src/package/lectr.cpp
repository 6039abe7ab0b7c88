#include "package/lectr.h"

#include <gcrypt.h>

#include <algorithm>
#include <cstring>

// 256 counter blocks per AES call: one call per 4 KiB instead of one per 16 bytes.
static constexpr size_t padBlocks = 256;
static constexpr size_t blockSize = 16;

leCTR::leCTR(cipherHandle b) : b(std::move(b)), pad(padBlocks * blockSize), pos(pad.size()) {}

result<leCTR> leCTR::make(std::span<const std::byte> key) {
  auto aes = aes256(aesMode::ecb, key);
  if (!aes) return std::unexpected(aes.error());
  return leCTR(std::move(*aes));
}

status leCTR::refill() {
  std::fill(pad.begin(), pad.end(), std::byte{0});
  for (size_t block = 0; block < padBlocks; ++block) {
    ++n;
    for (size_t i = 0; i < 8; ++i) pad[block * blockSize + i] = static_cast<std::byte>((n >> (8 * i)) & 0xFF);
  }
  if (auto done = encryptBlocks(b, pad); !done) return done;
  pos = 0;
  return {};
}

status leCTR::xorKeyStream(std::span<std::byte> data) {
  while (!data.empty()) {
    if (pos == pad.size()) {
      if (auto made = refill(); !made) return made;
    }
    size_t take = std::min(data.size(), pad.size() - pos);
    // Eight bytes at a time: byte by byte this loop cost as much as the AES that made the pad.
    size_t i = 0;
    for (; i + 8 <= take; i += 8) {
      uint64_t a, b;
      std::memcpy(&a, data.data() + i, 8);
      std::memcpy(&b, pad.data() + pos + i, 8);
      a ^= b;
      std::memcpy(data.data() + i, &a, 8);
    }
    for (; i < take; ++i) data[i] ^= pad[pos + i];
    pos += take;
    data = data.subspan(take);
  }
  return {};
}

result<std::vector<std::byte>> pbkdf2(std::span<const std::byte> password, std::span<const std::byte> salt,
                                      int iterations, size_t length) {
  if (auto ready = cryptoInit(); !ready) return std::unexpected(ready.error());
  std::vector<std::byte> out(length);
  // libgcrypt refuses a null pointer even for an empty password.
  static const std::byte none{};
  const std::byte* pass = password.empty() ? &none : password.data();
  if (auto e = gcry_kdf_derive(pass, password.size(), GCRY_KDF_PBKDF2, GCRY_MD_SHA1, salt.data(), salt.size(),
                               static_cast<unsigned long>(iterations), out.size(), out.data()))
    return std::unexpected(cryptoError(e));
  return out;
}

result<entryKeys> keys(std::string_view password, std::span<const std::byte> salt) {
  // AES-256 key, HMAC-SHA1 key, verification value.
  auto material = pbkdf2(textBytes(password), salt, keyIterations, 32 + 32 + 2);
  if (!material) return std::unexpected(material.error());
  std::span<const std::byte> all = *material;
  auto ctr = leCTR::make(all.subspan(0, 32));
  if (!ctr) return std::unexpected(ctr.error());
  auto mac = digest::hmac(hashKind::sha1, all.subspan(32, 32));
  if (!mac) return std::unexpected(mac.error());
  return entryKeys{std::move(*ctr), std::move(*mac), {all[64], all[65]}};
}
