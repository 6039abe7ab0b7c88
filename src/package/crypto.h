#pragma once
// The program's one door to libgcrypt: set-up, random bytes, hashes and HMACs, AES handles,
// and the URL-safe base64 of the key texts. Other files use these instead of gcrypt.h.

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

struct gcry_md_handle;
struct gcry_cipher_handle;

// Sets libgcrypt up once per process; every function here calls it first, so callers
// need not, but may (it is cheap and safe from several threads).
status cryptoInit();

// An error of the key library, with its own text for the code.
error cryptoError(unsigned int code);

// Fills out from the cryptographic random source.
status randomBytes(std::span<std::byte> out);

std::span<const std::byte> textBytes(std::string_view text);

enum class hashKind { md5, sha1, sha256 };

// A running hash, or an HMAC when made with a key.
class digest {
 public:
  static result<digest> hash(hashKind kind);
  static result<digest> hmac(hashKind kind, std::span<const std::byte> key);
  void write(std::span<const std::byte> data);
  // The value of what was written so far; writing may go on afterwards.
  result<std::vector<std::byte>> sum() const;

 private:
  struct closer {
    void operator()(gcry_md_handle* h) const;
  };
  digest(gcry_md_handle* h, int algo) : h_(h), algo_(algo) {}
  std::unique_ptr<gcry_md_handle, closer> h_;
  int algo_ = 0;
};

// HKDF-SHA256 (RFC 5869) cut to one block: the 32-byte key for salt, secret and info.
result<std::array<std::byte, 32>> hkdfSHA256(std::span<const std::byte> salt,
                                             std::span<const std::byte> secret,
                                             std::span<const std::byte> info);

struct cipherCloser {
  void operator()(gcry_cipher_handle* h) const;
};
using cipherHandle = std::unique_ptr<gcry_cipher_handle, cipherCloser>;

enum class aesMode { ecb, gcm };

// AES-256 keyed with a 32-byte key.
result<cipherHandle> aes256(aesMode mode, std::span<const std::byte> key);
// Encrypts whole blocks in place with an ECB handle.
status encryptBlocks(const cipherHandle& h, std::span<std::byte> blocks);

// Base64 with the URL-safe alphabet and no "=" padding (RFC 4648, section 5).
std::string base64url(std::span<const std::byte> data);
// The strict inverse: anything base64url would not have written (other characters,
// padding, white space, stray low bits in the last character) gives nothing.
std::optional<std::vector<std::byte>> fromBase64url(std::string_view text);
