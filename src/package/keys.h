#pragma once
// The package password, and sealing it to an investigator's X25519 public key so that it
// travels in the package comment and nobody on the examined machine learns it: a fresh
// key pair per package, HKDF-SHA256 for the key, AES-256-GCM for the password.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "package/crypto.h"

inline constexpr std::string_view publicKeyPrefix = "quillmor-pub-";
inline constexpr std::string_view privateKeyPrefix = "quillmor-key-";
inline constexpr std::string_view sealedLinePrefix = "quillmor-collect sealed password: ";

using x25519Key = std::array<std::byte, 32>;

// Six groups of four characters from "ABCDEFGHJKLMNPQRSTUVWXYZ23456789" joined by "-",
// 120 random bits.
result<std::string> newPassword();

struct keyPair {
  std::string pub;  // "quillmor-pub-" and the base64 of the public key
  std::string key;  // "quillmor-key-" and the base64 of the private key
};
result<keyPair> newKeyPair();

// The public key of a key text; white space around it is allowed.
result<x25519Key> parsePub(std::string_view text);

// "quillmor-collect sealed password: " and the base64 of the payload (ephemeral public key,
// encrypted password, GCM tag), without a line feed.
result<std::string> sealPassword(std::string_view password, const x25519Key& pub);

// The password from the sealed line in a package comment, with the private key text.
result<std::string> openPassword(std::string_view comment, std::string_view privateKeyText);

// AES-256-GCM with a 12-byte nonce and a 16-byte tag.
class gcm {
 public:
  static constexpr size_t nonceSize = 12;
  static constexpr size_t tagSize = 16;
  static result<gcm> make(std::span<const std::byte> key);
  // The ciphertext followed by the tag.
  result<std::vector<std::byte>> seal(std::span<const std::byte> nonce, std::span<const std::byte> plain);
  // The plain text of ciphertext followed by tag; nothing when the tag does not match.
  result<std::optional<std::vector<std::byte>>> open(std::span<const std::byte> nonce,
                                                     std::span<const std::byte> sealedText);

 private:
  explicit gcm(cipherHandle h) : h(std::move(h)) {}
  cipherHandle h;
};

// The key derivation both sides share: HKDF-SHA256 with the ephemeral and the recipient's
// public key as salt, the shared secret as input and the program's purpose label as info.
result<gcm> box(const x25519Key& shared, const x25519Key& ephemeralPub, const x25519Key& recipientPub);
