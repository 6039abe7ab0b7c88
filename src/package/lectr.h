#pragma once
// The key material of the package's WinZip AES entry, shared by its writer and its reader:
// the key derivation and AES-256 in counter mode with the little-endian counter WinZip uses
// (it differs from the usual big-endian counter mode).

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "package/crypto.h"

class leCTR {
 public:
  // key: the 32-byte AES-256 key.
  static result<leCTR> make(std::span<const std::byte> key);

  // Encrypts or decrypts in place (the same operation both ways). A key-stream block begun
  // by one call is continued by the next, so pieces of any size give the same bytes.
  status xorKeyStream(std::span<std::byte> data);

 private:
  explicit leCTR(cipherHandle b);
  status refill();

  cipherHandle b;
  uint64_t n = 0;              // the last counter value encrypted
  std::vector<std::byte> pad;  // key stream of many blocks, made by one AES call
  size_t pos = 0;              // next unused byte of pad; pad.size() when used up
};

// PBKDF2 (RFC 8018) with HMAC-SHA1.
result<std::vector<std::byte>> pbkdf2(std::span<const std::byte> password, std::span<const std::byte> salt,
                                      int iterations, size_t length);

inline constexpr int keyIterations = 1000;

struct entryKeys {
  leCTR ctr;
  digest mac;                       // HMAC-SHA1 over the encrypted bytes
  std::array<std::byte, 2> verify;  // the password verification value
};

// The keys of an entry from the password's UTF-8 bytes and the entry's salt.
result<entryKeys> keys(std::string_view password, std::span<const std::byte> salt);
