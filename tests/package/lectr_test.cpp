#include "package/lectr.h"

#include <gcrypt.h>
#include <gtest/gtest.h>

#include <numeric>
#include <random>

#include "kit/scratch.h"

namespace {

struct pbkdf2Case {
  std::string password;
  std::string salt;
  int iterations;
  std::string expected;  // hex
};

// RFC 6070, and the 66 bytes of a WinZip AES-256 key derivation computed elsewhere.
const std::vector<pbkdf2Case> pbkdf2Cases = {
    {"password", "salt", 1, "0c60c80f961f0e71f3a9b524af6012062fe037a6"},
    {"password", "salt", 2, "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957"},
    {"password", "salt", 4096, "4b007901b765489abead49d926f721d065a429c1"},
    {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
     "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
    {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, "56fa6aa75548099dcc37d7f03425e0c3"},
    {"ABCD-EFGH-JKLM-NPQR-STUV-WXYZ",
     std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f", 16), 1000,
     "1707332f24c385c538167ef81a7e824ed127e1a3e8ff07fa693327183b31cd07ccc76d346790a43c79cd4aa72039899ba1e01ae"
     "21c4741"
     "50b6f10512357596da0a78"},
    {"", std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f", 16), 1000,
     "18d5ccf5e2756473f72fb16646195467a1467e252587c74af37ac193669a0fdcc42c93e4e57659c876a30c98bcb3353021c6089"
     "8bf7c6829"
     "6c898150e2f0d9973bc9"},
};

TEST(pbkdf2, matchesKnownVectors) {
  for (const auto& c : pbkdf2Cases) {
    auto expected = fromHex(c.expected);
    auto got = pbkdf2(textBytes(c.password), textBytes(c.salt), c.iterations, expected.size());
    ASSERT_TRUE(got.has_value()) << got.error().text();
    EXPECT_EQ(*got, expected) << "password " << quoted(c.password) << ", " << c.iterations << " iterations";
  }
}

std::vector<std::byte> salt0to15() {
  std::vector<std::byte> salt(16);
  for (size_t i = 0; i < salt.size(); ++i) salt[i] = static_cast<std::byte>(i);
  return salt;
}

// Key stream, HMAC and verification value of a password, checked against an
// independent WinZip AES computation.
TEST(keys, deriveTheWinZipKeys) {
  auto k = keys("ABCD-EFGH-JKLM-NPQR-STUV-WXYZ", salt0to15());
  ASSERT_TRUE(k.has_value()) << k.error().text();
  EXPECT_EQ(std::vector<std::byte>(k->verify.begin(), k->verify.end()), fromHex("0a78"));

  std::vector<std::byte> stream(48);
  ASSERT_TRUE(k->ctr.xorKeyStream(stream).has_value());
  EXPECT_EQ(stream, fromHex("b4c6a5651fc4e79901c0299f6de73a48b233aabef51338cda2c42d71a78417fd"
                            "532f41b8cf40e7c78a4d35339d5ba71f"));
  k->mac.write(stream);
  auto mac = k->mac.sum();
  ASSERT_TRUE(mac.has_value());
  EXPECT_EQ(*mac, fromHex("c3ff424b39a9774c113c2b2de5d4fa31fb914dda"));
}

// The key stream as the WinZip scheme defines it, one block per AES call: block i is the
// encryption of i as 8 little-endian bytes and 8 zero bytes, i counted from 1.
std::vector<std::byte> referenceKeyStream(std::span<const std::byte> key, size_t length) {
  gcry_cipher_hd_t h = nullptr;
  EXPECT_EQ(gcry_cipher_open(&h, GCRY_CIPHER_AES256, GCRY_CIPHER_MODE_ECB, 0), 0u);
  EXPECT_EQ(gcry_cipher_setkey(h, key.data(), key.size()), 0u);
  std::vector<std::byte> stream;
  for (uint64_t counter = 1; stream.size() < length; ++counter) {
    std::array<std::byte, 16> block{};
    for (int i = 0; i < 8; ++i) block[i] = static_cast<std::byte>(counter >> (8 * i));
    EXPECT_EQ(gcry_cipher_encrypt(h, block.data(), block.size(), nullptr, 0), 0u);
    stream.insert(stream.end(), block.begin(), block.end());
  }
  gcry_cipher_close(h);
  stream.resize(length);
  return stream;
}

std::vector<std::byte> noiseBytes(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::byte> out(n);
  for (auto& b : out) b = static_cast<std::byte>(random());
  return out;
}

struct pieceCase {
  const char* what;
  std::vector<size_t> pieces;  // the rest of the data goes in one last call
};

// More than 256 blocks, so that the counter's second byte and several bulk refills are used.
constexpr size_t streamLength = 70000;

const std::vector<pieceCase> pieceCases = {
    {"one call", {}},
    {"single bytes first", {1, 1, 1, 1, 1}},
    {"odd pieces", {1, 17, 15, 4095, 4097, 33}},
    {"across a refill", {4095, 2, 4095}},
    {"large then small", {65537, 3}},
};

TEST(leCTR, equalsLittleEndianCounterModeInAnyPieces) {
  ASSERT_TRUE(cryptoInit().has_value());
  auto key = noiseBytes(32, 7);
  auto plain = noiseBytes(streamLength, 8);
  auto stream = referenceKeyStream(key, streamLength);
  std::vector<std::byte> expected(streamLength);
  for (size_t i = 0; i < streamLength; ++i) expected[i] = plain[i] ^ stream[i];

  for (const auto& c : pieceCases) {
    auto ctr = leCTR::make(key);
    ASSERT_TRUE(ctr.has_value()) << ctr.error().text();
    auto data = plain;
    std::span<std::byte> rest(data);
    for (size_t n : c.pieces) {
      ASSERT_TRUE(ctr->xorKeyStream(rest.first(n)).has_value());
      rest = rest.subspan(n);
    }
    ASSERT_TRUE(ctr->xorKeyStream(rest).has_value());
    EXPECT_EQ(data, expected) << c.what;
  }
}

}  // namespace
