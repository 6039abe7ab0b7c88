// The sealed-password line of a package comment from the fuzzer's bytes: its base64url,
// and opening it with a fixed private key, both as a whole comment and after the prefix.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "package/crypto.h"
#include "package/keys.h"

namespace {
std::string fixedKey() {
  std::array<std::byte, 32> secret{};
  for (size_t i = 0; i < secret.size(); ++i) secret[i] = static_cast<std::byte>(i * 7 + 1);
  return std::string(privateKeyPrefix) + base64url(secret);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string key = fixedKey();
  std::string_view text(reinterpret_cast<const char*>(data), size);

  // The decoder is the strict inverse of the encoder: whatever it accepts encodes back the same.
  if (auto decoded = fromBase64url(text); decoded && base64url(*decoded) != text) __builtin_trap();

  (void)openPassword(text, key);
  (void)openPassword(std::string(sealedLinePrefix) + std::string(text), key);
  return 0;
}
