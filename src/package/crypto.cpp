#include "package/crypto.h"

#include <gcrypt.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "base/text.h"

// libgcrypt's notes (on Windows its entropy gatherer suggests running "diskperf -y") would
// land on the console of the examined machine; only its errors are worth showing.
static void keepErrors(void*, int level, const char* format, va_list args) {
  if (level >= GCRY_LOG_ERROR) std::vfprintf(stderr, format, args);
}

status cryptoInit() {
  static std::once_flag once;
  static status outcome;
  std::call_once(once, [] {
    if (gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) return;
    if (!gcry_check_version(GCRYPT_VERSION)) {
      outcome = fail(strf("the key library is too old: libgcrypt %s is needed, %s is installed",
                          GCRYPT_VERSION, gcry_check_version(nullptr)));
      return;
    }
    gcry_set_log_handler(keepErrors, nullptr);
    // Secure memory would need locked pages (a privilege on Linux, a warning on every start
    // without it); the password lives in ordinary strings anyway.
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  });
  return outcome;
}

error cryptoError(unsigned int code) { return error{{}, {}, 0, gcry_strerror(code)}; }

status randomBytes(std::span<std::byte> out) {
  if (auto ready = cryptoInit(); !ready) return ready;
  gcry_randomize(out.data(), out.size(), GCRY_STRONG_RANDOM);
  return {};
}

std::span<const std::byte> textBytes(std::string_view text) { return std::as_bytes(std::span(text)); }

static int algorithmOf(hashKind kind) {
  switch (kind) {
    case hashKind::md5:
      return GCRY_MD_MD5;
    case hashKind::sha1:
      return GCRY_MD_SHA1;
    case hashKind::sha256:
      return GCRY_MD_SHA256;
  }
  return GCRY_MD_NONE;
}

void digest::closer::operator()(gcry_md_handle* h) const { gcry_md_close(h); }

result<digest> digest::hash(hashKind kind) {
  if (auto ready = cryptoInit(); !ready) return std::unexpected(ready.error());
  int algo = algorithmOf(kind);
  gcry_md_hd_t h = nullptr;
  if (auto e = gcry_md_open(&h, algo, 0)) return std::unexpected(cryptoError(e));
  return digest(h, algo);
}

result<digest> digest::hmac(hashKind kind, std::span<const std::byte> key) {
  if (auto ready = cryptoInit(); !ready) return std::unexpected(ready.error());
  int algo = algorithmOf(kind);
  gcry_md_hd_t h = nullptr;
  if (auto e = gcry_md_open(&h, algo, GCRY_MD_FLAG_HMAC)) return std::unexpected(cryptoError(e));
  digest d(h, algo);
  if (auto e = gcry_md_setkey(h, key.data(), key.size())) return std::unexpected(cryptoError(e));
  return d;
}

void digest::write(std::span<const std::byte> data) { gcry_md_write(h_.get(), data.data(), data.size()); }

result<std::vector<std::byte>> digest::sum() const {
  // Reading finishes a handle, so the value is read from a copy and this one runs on.
  gcry_md_hd_t copy = nullptr;
  if (auto e = gcry_md_copy(&copy, h_.get())) return std::unexpected(cryptoError(e));
  std::unique_ptr<gcry_md_handle, closer> owned(copy);
  auto* value = reinterpret_cast<const std::byte*>(gcry_md_read(copy, algo_));
  if (!value) return fail("the hash has no value");
  return std::vector<std::byte>(value, value + gcry_md_get_algo_dlen(algo_));
}

result<std::array<std::byte, 32>> hkdfSHA256(std::span<const std::byte> salt,
                                             std::span<const std::byte> secret,
                                             std::span<const std::byte> info) {
  auto extract = digest::hmac(hashKind::sha256, salt);
  if (!extract) return std::unexpected(extract.error());
  extract->write(secret);
  auto prk = extract->sum();
  if (!prk) return std::unexpected(prk.error());

  auto expand = digest::hmac(hashKind::sha256, *prk);
  if (!expand) return std::unexpected(expand.error());
  expand->write(info);
  const std::byte firstBlock{1};
  expand->write(std::span(&firstBlock, 1));
  auto okm = expand->sum();
  if (!okm) return std::unexpected(okm.error());
  std::array<std::byte, 32> key;
  std::copy_n(okm->begin(), key.size(), key.begin());
  return key;
}

void cipherCloser::operator()(gcry_cipher_handle* h) const { gcry_cipher_close(h); }

result<cipherHandle> aes256(aesMode mode, std::span<const std::byte> key) {
  if (auto ready = cryptoInit(); !ready) return std::unexpected(ready.error());
  gcry_cipher_hd_t h = nullptr;
  int gmode = mode == aesMode::ecb ? GCRY_CIPHER_MODE_ECB : GCRY_CIPHER_MODE_GCM;
  if (auto e = gcry_cipher_open(&h, GCRY_CIPHER_AES256, gmode, 0)) return std::unexpected(cryptoError(e));
  cipherHandle owned(h);
  if (auto e = gcry_cipher_setkey(h, key.data(), key.size())) return std::unexpected(cryptoError(e));
  return owned;
}

status encryptBlocks(const cipherHandle& h, std::span<std::byte> blocks) {
  if (auto e = gcry_cipher_encrypt(h.get(), blocks.data(), blocks.size(), nullptr, 0))
    return std::unexpected(cryptoError(e));
  return {};
}

static constexpr std::string_view base64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string base64url(std::span<const std::byte> data) {
  std::string out;
  out.reserve((data.size() * 4 + 2) / 3);
  uint32_t bits = 0;
  int held = 0;
  for (std::byte b : data) {
    bits = (bits << 8) | std::to_integer<uint32_t>(b);
    held += 8;
    while (held >= 6) {
      held -= 6;
      out += base64Alphabet[(bits >> held) & 63];
    }
  }
  if (held > 0) out += base64Alphabet[(bits << (6 - held)) & 63];
  return out;
}

static int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

std::optional<std::vector<std::byte>> fromBase64url(std::string_view text) {
  if (text.size() % 4 == 1) return std::nullopt;  // one character carries fewer than 8 bits
  std::vector<std::byte> out;
  out.reserve(text.size() * 3 / 4);
  uint32_t bits = 0;
  int held = 0;
  for (char c : text) {
    int v = base64Value(c);
    if (v < 0) return std::nullopt;
    bits = ((bits << 6) | static_cast<uint32_t>(v)) & 0xFFF;
    held += 6;
    if (held >= 8) {
      held -= 8;
      out.push_back(static_cast<std::byte>((bits >> held) & 0xFF));
    }
  }
  if ((bits & ((1u << held) - 1)) != 0) return std::nullopt;
  return out;
}
