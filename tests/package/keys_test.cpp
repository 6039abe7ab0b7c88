#include "package/keys.h"

#include <gtest/gtest.h>

#include <set>

#include "kit/scratch.h"

namespace {

constexpr std::string_view alphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

TEST(newPassword, isSixGroupsOfFourFromTheAlphabet) {
  std::set<char> seen;
  std::set<std::string> passwords;
  for (int draw = 0; draw < 100; ++draw) {
    auto p = newPassword();
    ASSERT_TRUE(p.has_value()) << p.error().text();
    ASSERT_EQ(p->size(), 29u) << *p;
    for (size_t i = 0; i < p->size(); ++i) {
      if (i % 5 == 4) {
        EXPECT_EQ((*p)[i], '-') << *p;
      } else {
        EXPECT_NE(alphabet.find((*p)[i]), std::string_view::npos) << *p;
        seen.insert((*p)[i]);
      }
    }
    passwords.insert(*p);
  }
  EXPECT_EQ(seen.size(), alphabet.size()) << "some characters of the alphabet never came up";
  EXPECT_EQ(passwords.size(), 100u);
}

// RFC 7748, section 6.1: Bob's key pair receives, Alice's is the ephemeral one. The sealed
// lines were made by an independent implementation of the scheme with the purpose label
// "quillmor-collect password v1".
constexpr std::string_view bobPub = "quillmor-pub-3p7bfXt9wbTTW2HC7OQ1Nz-DQ8hbeGdNrfx-FG-IK08";
constexpr std::string_view bobKey = "quillmor-key-XasIfmJKikt54X-Lg4AO5m87sSkmGLb9HC-LJ_-I4Os";
constexpr std::string_view sealedForBob =
    "quillmor-collect sealed password: "
    "hSDwCYkwp1R0i33ctD73Wg2_Og0mOBr066SpjqqbTmqbqGk5FH7oe6pK0Kd2nIWuwE_eLxJx9BhxGLHHaa_1kNkYpMpG5eI-CApvBt4";
constexpr std::string_view emptySealedForBob =
    "quillmor-collect sealed password: hSDwCYkwp1R0i33ctD73Wg2_Og0mOBr066SpjqqbTmqR3pnMKOnLtOySCTk4Izvh";

TEST(openPassword, opensWhatAnIndependentImplementationSealed) {
  struct openCase {
    std::string comment;
    std::string password;
  };
  const std::vector<openCase> cases = {
      {std::string("Made by quillmor-collect.\n") + std::string(sealedForBob),
       "7KQ2-M9XH-C4TR-PW8N-ZB3F-LD6G"},
      {std::string(sealedForBob) + " \r\n", "7KQ2-M9XH-C4TR-PW8N-ZB3F-LD6G"},
      {std::string(emptySealedForBob), ""},
  };
  for (const auto& c : cases) {
    auto p = openPassword(c.comment, bobKey);
    ASSERT_TRUE(p.has_value()) << p.error().text();
    EXPECT_EQ(*p, c.password);
  }
}

TEST(sealPassword, roundTripsThroughANewKeyPair) {
  auto pair = newKeyPair();
  ASSERT_TRUE(pair.has_value()) << pair.error().text();
  EXPECT_TRUE(pair->pub.starts_with("quillmor-pub-"));
  EXPECT_TRUE(pair->key.starts_with("quillmor-key-"));
  EXPECT_EQ(pair->pub.size(), 13u + 43u);
  EXPECT_EQ(pair->key.size(), 13u + 43u);
  auto pub = parsePub(pair->pub);
  ASSERT_TRUE(pub.has_value()) << pub.error().text();

  for (std::string password : {"7KQ2-M9XH-C4TR-PW8N-ZB3F-LD6G", "", "pässwörd with spaces"}) {
    auto line = sealPassword(password, *pub);
    ASSERT_TRUE(line.has_value()) << line.error().text();
    ASSERT_TRUE(line->starts_with("quillmor-collect sealed password: "));
    auto payload = fromBase64url(std::string_view(*line).substr(sealedLinePrefix.size()));
    ASSERT_TRUE(payload.has_value());
    EXPECT_EQ(payload->size(), 48 + password.size());
    auto opened = openPassword("Made by quillmor-collect.\n" + *line, pair->key);
    ASSERT_TRUE(opened.has_value()) << opened.error().text();
    EXPECT_EQ(*opened, password);
  }
}

TEST(sealPassword, sealsEachTimeWithANewEphemeralKey) {
  auto pub = parsePub(bobPub);
  ASSERT_TRUE(pub.has_value());
  auto first = sealPassword("7KQ2-M9XH-C4TR-PW8N-ZB3F-LD6G", *pub);
  auto second = sealPassword("7KQ2-M9XH-C4TR-PW8N-ZB3F-LD6G", *pub);
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  EXPECT_NE(first->substr(0, sealedLinePrefix.size() + 43), second->substr(0, sealedLinePrefix.size() + 43));
}

// A point of small order would give a shared secret, and so a key, that anyone can compute.
TEST(sealPassword, refusesAKeyOfSmallOrder) {
  auto zero = parsePub("quillmor-pub-" + std::string(43, 'A'));
  ASSERT_TRUE(zero.has_value());
  auto line = sealPassword("7KQ2-M9XH-C4TR-PW8N-ZB3F-LD6G", *zero);
  ASSERT_FALSE(line.has_value());
  EXPECT_EQ(line.error().text(), "Bad public key");
}

TEST(parsePub, acceptsOnlyAPublicKeyText) {
  const std::string notAKey = "that is not a public key, it starts with quillmor-pub-";
  struct parseCase {
    std::string text;
    std::string error;  // empty: accepted
  };
  const std::string body = std::string(bobPub.substr(13));
  const std::vector<parseCase> cases = {
      {std::string(bobPub), ""},
      {"  " + std::string(bobPub) + " \r\n", ""},
      {"\n\t" + std::string(bobPub), ""},
      {body, notAKey},
      {"quillmor-key-" + body, notAKey},
      {"Quillmor-pub-" + body, notAKey},
      {"quillmor-pub-" + body + "=", notAKey},
      {"quillmor-pub-" + body.substr(0, 20) + "+" + body.substr(21), notAKey},
      {"quillmor-pub- " + body, notAKey},
      {"quillmor-pub-", "Bad public key"},
      {"quillmor-pub-" + body.substr(0, 42), notAKey},  // stray low bits
      {"quillmor-pub-" + body.substr(0, 40), "Bad public key"},
      {"quillmor-pub-" + body + "AAAA", "Bad public key"},
  };
  for (const auto& c : cases) {
    auto pub = parsePub(c.text);
    if (c.error.empty()) {
      ASSERT_TRUE(pub.has_value()) << quoted(c.text) << ": " << pub.error().text();
      EXPECT_EQ(base64url(*pub), body);
    } else {
      ASSERT_FALSE(pub.has_value()) << quoted(c.text);
      EXPECT_EQ(pub.error().text(), c.error) << quoted(c.text);
    }
  }
}

TEST(openPassword, failsWithTheTextThatNamesTheProblem) {
  const std::string damaged = "the package is damaged or was changed";
  const std::string notPrivate = "that is not a private key, it starts with quillmor-key-";
  const std::string line = std::string(sealedForBob);
  auto other = newKeyPair();
  ASSERT_TRUE(other.has_value());
  struct failCase {
    const char* what;
    std::string comment;
    std::string key;
    std::vector<std::string> errors;  // any of them
  };
  const std::vector<failCase> cases = {
      {"no sealed line",
       "Made by quillmor-collect.",
       std::string(bobKey),
       {"this package was not made for a key, it needs its password"}},
      {"payload not base64", "quillmor-collect sealed password: hSDw*Ykw", std::string(bobKey), {damaged}},
      {"payload too short", line.substr(0, sealedLinePrefix.size() + 60), std::string(bobKey), {damaged}},
      {"line cut off",
       line.substr(0, line.size() - 3),
       std::string(bobKey),
       {damaged, "this package was made for another key"}},
      {"another key", line, other->key, {"this package was made for another key"}},
      {"public key given", line, std::string(bobPub), {notPrivate}},
      {"key without prefix", line, std::string(bobKey.substr(13)), {notPrivate}},
      {"key not base64", line, "quillmor-key-XasIfmJKikt54X+Lg4AO5m87sSkmGLb9HC-LJ_-I4Os", {notPrivate}},
      {"key too short", line, "quillmor-key-XasIfmJKikt54X-Lg4AO5m87sSkmGLb9HC-L", {"Bad secret key"}},
  };
  for (const auto& c : cases) {
    auto p = openPassword(c.comment, c.key);
    ASSERT_FALSE(p.has_value()) << c.what;
    EXPECT_NE(std::find(c.errors.begin(), c.errors.end(), p.error().text()), c.errors.end())
        << c.what << ": " << p.error().text();
  }
}

TEST(openPassword, refusesAnEphemeralKeyOfSmallOrder) {
  std::vector<std::byte> payload(48);  // all-zero ephemeral key, empty password, any tag
  auto p = openPassword(std::string(sealedLinePrefix) + base64url(payload), bobKey);
  ASSERT_FALSE(p.has_value());
  EXPECT_EQ(p.error().text(), "Bad public key");
}

TEST(base64url, encodesAndStrictlyDecodes) {
  struct codeCase {
    std::string plain;
    std::string text;
  };
  // RFC 4648, section 10, and the two characters where the URL-safe alphabet differs.
  const std::vector<codeCase> cases = {
      {"", ""},           {"f", "Zg"},          {"fo", "Zm8"},          {"foo", "Zm9v"},
      {"foob", "Zm9vYg"}, {"fooba", "Zm9vYmE"}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff\xbf", "-_-_"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64url(textBytes(c.plain)), c.text);
    auto back = fromBase64url(c.text);
    ASSERT_TRUE(back.has_value()) << c.text;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(back->data()), back->size()), c.plain);
  }
  for (std::string bad : {"Zg==", "Zh", "Zm9", "Z", "Zm9v\n", " Zm9v", "Zm+v", "Zm/v", "Zm9.", "Zm9v YmFy"})
    EXPECT_FALSE(fromBase64url(bad).has_value()) << quoted(bad);
}

TEST(hkdfSHA256, matchesRFC5869) {
  // Test case 1, the first 32 of its 42 bytes of output.
  auto ikm = fromHex("0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b");
  auto salt = fromHex("000102030405060708090a0b0c");
  auto info = fromHex("f0f1f2f3f4f5f6f7f8f9");
  auto key = hkdfSHA256(salt, ikm, info);
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(std::vector(key->begin(), key->end()),
            fromHex("3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf"));
}

}  // namespace
