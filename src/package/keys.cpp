#include "package/keys.h"

#include <gcrypt.h>

#include <algorithm>

#include "base/text.h"

namespace {

constexpr std::string_view passwordAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
constexpr size_t passwordBytes = 24;

// Names the program, what is sealed and the format, so that a key derived here can serve
// nothing else; changing it makes every sealed package unreadable.
constexpr std::string_view purposeLabel = "quillmor-collect password v1";
static_assert(purposeLabel.size() == 28);

constexpr size_t payloadMinimum = 32 + gcm::tagSize;
constexpr std::array<std::byte, gcm::nonceSize> zeroNonce{};  // every key seals one message only

// X25519 of a private key with a point, or with the base point when there is none.
result<x25519Key> x25519(std::span<const std::byte> scalar, const x25519Key* point) {
  if (auto ready = cryptoInit(); !ready) return std::unexpected(ready.error());
  x25519Key out;
  auto* pointBytes = point ? reinterpret_cast<const unsigned char*>(point->data()) : nullptr;
  if (auto e = gcry_ecc_mul_point(GCRY_ECC_CURVE25519, reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(scalar.data()), pointBytes))
    return std::unexpected(cryptoError(e));
  // A point of small order gives a secret that anyone can compute; the key library
  // accepts it, so the refusal is ours.
  if (point && std::all_of(out.begin(), out.end(), [](std::byte b) { return b == std::byte{0}; }))
    return std::unexpected(cryptoError(GPG_ERR_BAD_PUBKEY));
  return out;
}

}  // namespace

result<std::string> newPassword() {
  std::array<std::byte, passwordBytes> drawn;
  if (auto done = randomBytes(drawn); !done) return std::unexpected(done.error());
  std::string password;
  for (size_t i = 0; i < drawn.size(); ++i) {
    if (i > 0 && i % 4 == 0) password += '-';
    password += passwordAlphabet[std::to_integer<size_t>(drawn[i]) & 31];
  }
  return password;
}

result<keyPair> newKeyPair() {
  x25519Key secret;
  if (auto done = randomBytes(secret); !done) return std::unexpected(done.error());
  auto pub = x25519(secret, nullptr);
  if (!pub) return std::unexpected(pub.error());
  return keyPair{std::string(publicKeyPrefix) + base64url(*pub),
                 std::string(privateKeyPrefix) + base64url(secret)};
}

result<x25519Key> parsePub(std::string_view given) {
  std::string text = trimmed(given);
  std::optional<std::vector<std::byte>> raw;
  if (text.starts_with(publicKeyPrefix)) raw = fromBase64url(text.substr(publicKeyPrefix.size()));
  if (!raw) return fail("that is not a public key, it starts with quillmor-pub-");
  if (raw->size() != x25519Key().size()) return std::unexpected(cryptoError(GPG_ERR_BAD_PUBKEY));
  x25519Key pub;
  std::copy(raw->begin(), raw->end(), pub.begin());
  return pub;
}

result<gcm> gcm::make(std::span<const std::byte> key) {
  auto h = aes256(aesMode::gcm, key);
  if (!h) return std::unexpected(h.error());
  return gcm(std::move(*h));
}

result<std::vector<std::byte>> gcm::seal(std::span<const std::byte> nonce, std::span<const std::byte> plain) {
  if (auto e = gcry_cipher_setiv(h.get(), nonce.data(), nonce.size())) return std::unexpected(cryptoError(e));
  std::vector<std::byte> out(plain.size() + tagSize);
  if (auto e = gcry_cipher_encrypt(h.get(), out.data(), plain.size(), plain.data(), plain.size()))
    return std::unexpected(cryptoError(e));
  if (auto e = gcry_cipher_gettag(h.get(), out.data() + plain.size(), tagSize))
    return std::unexpected(cryptoError(e));
  return out;
}

result<std::optional<std::vector<std::byte>>> gcm::open(std::span<const std::byte> nonce,
                                                        std::span<const std::byte> sealedText) {
  if (sealedText.size() < tagSize) return std::optional<std::vector<std::byte>>();
  if (auto e = gcry_cipher_setiv(h.get(), nonce.data(), nonce.size())) return std::unexpected(cryptoError(e));
  auto cipherText = sealedText.first(sealedText.size() - tagSize);
  std::vector<std::byte> plain(cipherText.size());
  if (auto e = gcry_cipher_decrypt(h.get(), plain.data(), plain.size(), cipherText.data(), cipherText.size()))
    return std::unexpected(cryptoError(e));
  auto e = gcry_cipher_checktag(h.get(), sealedText.last(tagSize).data(), tagSize);
  if (gcry_err_code(e) == GPG_ERR_CHECKSUM) return std::optional<std::vector<std::byte>>();
  if (e) return std::unexpected(cryptoError(e));
  return std::optional(std::move(plain));
}

result<gcm> box(const x25519Key& shared, const x25519Key& ephemeralPub, const x25519Key& recipientPub) {
  std::array<std::byte, 64> salt;
  std::copy(ephemeralPub.begin(), ephemeralPub.end(), salt.begin());
  std::copy(recipientPub.begin(), recipientPub.end(), salt.begin() + 32);
  auto key = hkdfSHA256(salt, shared, textBytes(purposeLabel));
  if (!key) return std::unexpected(key.error());
  return gcm::make(*key);
}

result<std::string> sealPassword(std::string_view password, const x25519Key& pub) {
  x25519Key ephemeral;
  if (auto done = randomBytes(ephemeral); !done) return std::unexpected(done.error());
  auto ephemeralPub = x25519(ephemeral, nullptr);
  if (!ephemeralPub) return std::unexpected(ephemeralPub.error());
  auto shared = x25519(ephemeral, &pub);
  if (!shared) return std::unexpected(shared.error());
  auto cipher = box(*shared, *ephemeralPub, pub);
  if (!cipher) return std::unexpected(cipher.error());
  auto sealedText = cipher->seal(zeroNonce, textBytes(password));
  if (!sealedText) return std::unexpected(sealedText.error());

  std::vector<std::byte> payload(ephemeralPub->begin(), ephemeralPub->end());
  payload.insert(payload.end(), sealedText->begin(), sealedText->end());
  return std::string(sealedLinePrefix) + base64url(payload);
}

result<std::string> openPassword(std::string_view comment, std::string_view givenKey) {
  auto at = comment.find(sealedLinePrefix);
  if (at == std::string_view::npos) return fail("this package was not made for a key, it needs its password");
  auto payload = fromBase64url(trimmed(comment.substr(at + sealedLinePrefix.size())));
  if (!payload || payload->size() < payloadMinimum) return fail("the package is damaged or was changed");

  std::string privateKeyText = trimmed(givenKey);
  std::optional<std::vector<std::byte>> secret;
  if (privateKeyText.starts_with(privateKeyPrefix))
    secret = fromBase64url(privateKeyText.substr(privateKeyPrefix.size()));
  if (!secret) return fail("that is not a private key, it starts with quillmor-key-");
  if (secret->size() != x25519Key().size()) return std::unexpected(cryptoError(GPG_ERR_BAD_SECKEY));

  x25519Key ephemeralPub;
  std::copy_n(payload->begin(), ephemeralPub.size(), ephemeralPub.begin());
  auto shared = x25519(*secret, &ephemeralPub);
  if (!shared) return std::unexpected(shared.error());
  auto ownPub = x25519(*secret, nullptr);
  if (!ownPub) return std::unexpected(ownPub.error());
  auto cipher = box(*shared, ephemeralPub, *ownPub);
  if (!cipher) return std::unexpected(cipher.error());
  auto plain = cipher->open(zeroNonce, std::span(*payload).subspan(ephemeralPub.size()));
  if (!plain) return std::unexpected(plain.error());
  if (!*plain) return fail("this package was made for another key");
  return std::string(reinterpret_cast<const char*>((*plain)->data()), (*plain)->size());
}
