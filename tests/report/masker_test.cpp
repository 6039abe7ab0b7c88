#include "report/masker.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct maskCase {
  const char* what;
  std::string text;
  std::string masked;
};

std::string repeat(char c, size_t n) { return std::string(n, c); }

}  // namespace

// Each rule alone, on a fresh masker, so every marker is the first of its kind.
TEST(Masker, EachRuleReplacesOnlyTheSecret) {
  const std::string gh = "ghp_" + repeat('a', 36);
  const maskCase cases[] = {
      {"private key block",
       "a\n-----BEGIN RSA PRIVATE KEY-----\nMIIBOgIBAAJB\n-----END RSA PRIVATE KEY-----\nb", "a\n[KEY_1]\nb"},
      {"private key cut before its end line", "x -----BEGIN PRIVATE KEY-----\nMIIBOgIBAAJB\nAAEC",
       "x [KEY_1]"},
      {"two key blocks, the first without its end line",
       "-----BEGIN PRIVATE KEY-----\nMIIB\n-----BEGIN PRIVATE KEY-----\nMIIC\n-----END PRIVATE KEY-----\nb",
       "[KEY_1]\nb"},
      {"public key stays", "-----BEGIN PUBLIC KEY-----\nMIIB\n-----END PUBLIC KEY-----",
       "-----BEGIN PUBLIC KEY-----\nMIIB\n-----END PUBLIC KEY-----"},
      {"JSON web token", "jwt eyJhbGciOiJI.eyJzdWIiOjEy.c2lnbmF0dXJl end", "jwt [TOKEN_1] end"},
      {"GitHub classic token", "use " + gh + " now", "use [TOKEN_1] now"},
      {"GitHub token too short", "ghp_" + repeat('a', 19), "ghp_" + repeat('a', 19)},
      {"GitHub fine-grained token", "github_pat_" + repeat('B', 22), "[TOKEN_1]"},
      {"sk- API key", "key sk-proj-abcdefghijklmnop", "key [TOKEN_1]"},
      {"Stripe secret key", "sk_live_0123456789", "[TOKEN_1]"},
      {"Slack token", "xoxb-1234567890-abc", "[TOKEN_1]"},
      {"GitLab token", "glpat-abcdefghijklmnop", "[TOKEN_1]"},
      {"Google API key", "AIza" + repeat('x', 35), "[TOKEN_1]"},
      {"AWS access key ID", "id AKIAIOSFODNN7EXAMPLE.", "id [TOKEN_1]."},
      {"AWS temporary key ID", "ASIAIOSFODNN7EXAMPLE", "[TOKEN_1]"},
      {"not an AWS key: 17 characters", "AKIAIOSFODNN7EXAMPLEX", "AKIAIOSFODNN7EXAMPLEX"},
      {"npm token", "npm_" + repeat('Z', 36), "[TOKEN_1]"},
      {"Hugging Face token", "hf_" + repeat('q', 34), "[TOKEN_1]"},
      {"vendor prefix inside a word", "xghp_" + repeat('a', 30), "xghp_" + repeat('a', 30)},
      {"authorization header", "Authorization: Bearer abc.def-ghi", "Authorization: Bearer [SECRET_1]"},
      {"proxy authorization", "Proxy-Authorization=Basic Zm9vOmJhcg", "Proxy-Authorization=Basic [SECRET_1]"},
      {"bearer credential", "curl -H x basic dXNlcjpwYXNzd29yZA==", "curl -H x basic [SECRET_1]"},
      {"bearer credential too short", "bearer shortvalue", "bearer shortvalue"},
      {"cookie to the end of the line", "Cookie: SID=31d4d96e407aad42; lang=en\nnext",
       "Cookie: [SECRET_1]\nnext"},
      {"cookie to a Windows line end", "Cookie: SID=31d4d96e\r\nnext", "Cookie: [SECRET_1]\r\nnext"},
      {"password assignment", "user=bob password=hunter2 next", "user=bob password=[SECRET_1] next"},
      {"URL-encoded assignment", "pwd%3Dsecret1&x=1", "pwd%3D[SECRET_1]&x=1"},
      {"quoted key", R"({'api_key': 'abc123'})", R"({'api_key': '[SECRET_1]'})"},
      {"password state outside an account record", "password=set", "password=[SECRET_1]"},
      {"password in a URL", "https://alice:s3cret@example.com/x", "https://alice:[SECRET_1]@example.com/x"},
      {"password option", "mysql -u root -pSup3rPw", "mysql -u root -p[SECRET_1]"},
      {"password option in quotes", "tool -p\"Sup3rPw\" -x 'Pa55word'", "tool -p[SECRET_1] -x 'Pa55word'"},
      {"password option that opens a line", "mysql \\\n-pSup3rPw", "mysql \\\n-p[SECRET_1]"},
      {"password option that opens the text", "-pSup3rPw -h db", "-p[SECRET_1] -h db"},
      {"long password option", "tool --password Sup3rPw", "tool --password [SECRET_1]"},
      {"net user", "net user bob Winter2024! /add", "net user bob [SECRET_1] /add"},
      {"net1 user", "NET1 USER bob Winter2024!", "NET1 USER bob [SECRET_1]"},
      {"crypt hash", "root:$6$saltsalt$KDnb4w:19000", "root:[HASH_1]:19000"},
      {"e-mail address", "mail bob.smith+x@mail.example.org now", "mail [EMAIL_1] now"},
      {"no top-level domain", "a@b and a@b.c", "a@b and a@b.c"},
      {"plain text", "nothing to hide here", "nothing to hide here"},
  };
  for (const auto& c : cases) {
    masker m;
    EXPECT_EQ(m.mask(c.text), c.masked) << c.what;
  }
}

// Account records carry the state of a password, which is no secret; a real value under the
// same key is.
TEST(Masker, AccountPasswordStatesStay) {
  const maskCase cases[] = {
      {"set", R"({"name":"bob","password":"set","admin":true})",
       R"({"name":"bob","password":"set","admin":true})"},
      {"locked", R"({"password":"locked"})", R"({"password":"locked"})"},
      {"none", R"({"password":"none"})", R"({"password":"none"})"},
      {"not required", R"({"password":"not required"})", R"({"password":"not required"})"},
      {"account is off", R"({"password":"account is off"})", R"({"password":"account is off"})"},
      {"a word that begins like a state", R"({"password":"settle"})", R"({"password":"[SECRET_1]"})"},
      {"a real password", R"({"password":"hunter22"})", R"({"password":"[SECRET_1]"})"},
  };
  for (const auto& c : cases) {
    masker m;
    EXPECT_EQ(m.mask(c.text), c.masked) << c.what;
  }
}

TEST(Masker, TheSameValueKeepsItsMarkerAcrossTexts) {
  masker m;
  EXPECT_EQ(m.mask("password=hunter2"), "password=[SECRET_1]");
  EXPECT_EQ(m.mask(R"({"command":"login -pwd: hunter2"})"), R"({"command":"login -pwd: [SECRET_1]"})");
  EXPECT_EQ(m.mask("password=other-one"), "password=[SECRET_2]");
  EXPECT_EQ(m.mask("mail a@example.com, b@example.com, a@example.com"),
            "mail [EMAIL_1], [EMAIL_2], [EMAIL_1]");
  // A value keeps the marker it got first, whatever kind finds it later.
  EXPECT_EQ(m.token("TOKEN", "hunter2"), "[SECRET_1]");
  EXPECT_EQ(m.token("TOKEN", "fresh"), "[TOKEN_1]");
}

// Masking what was masked changes nothing of its own markers; a TOKEN marker that stands as
// an authorization header's value still becomes a SECRET, as a header's value always does.
TEST(Masker, MaskingAgainLeavesMarkers) {
  masker m;
  const std::string text =
      "password=hunter2 mail bob@example.com\nCookie: a=bcd\n"
      R"({"password":"set"})"
      "\n$1$abcdefgh$ijkl ghp_" +
      repeat('c', 30) +
      "\nAuthorization: Bearer eyJhbGciOiJI.eyJzdWIiOjEy.c2lnbmF0dXJl\n"
      "-----BEGIN EC PRIVATE KEY-----\nMHcC";
  std::string once = m.mask(text);
  EXPECT_EQ(m.mask(once), once);
  EXPECT_EQ(once.find("hunter2"), std::string::npos);
  EXPECT_EQ(once.find("bob@"), std::string::npos);
  EXPECT_EQ(once.find("BEGIN"), std::string::npos);
  EXPECT_NE(once.find(R"("password":"set")"), std::string::npos);

  masker header;
  EXPECT_EQ(header.mask("Authorization: Bearer eyJhbGciOiJI.eyJzdWIiOjEy.c2lnbmF0dXJl"),
            "Authorization: Bearer [SECRET_1]");
  EXPECT_EQ(header.token("TOKEN", "eyJhbGciOiJI.eyJzdWIiOjEy.c2lnbmF0dXJl"), "[TOKEN_1]");
  EXPECT_EQ(header.token("X", "[TOKEN_1]"), "[SECRET_1]");
}

// Only a key block reaches over a line end: a name at the end of one line and the first
// word of the next are no secret, and taking that word would eat into the next record.
TEST(Masker, NoRuleReachesIntoTheNextLine) {
  const maskCase cases[] = {
      {"net user at the end of a line", "cmd /c net user support\n{\"pid\":4}",
       "cmd /c net user support\n{\"pid\":4}"},
      {"net user and its user on two lines", "net user\nbob Winter2024!", "net user\nbob Winter2024!"},
      {"authorization header", "Authorization:\nabcdefgh", "Authorization:\nabcdefgh"},
      {"bearer credential", "bearer\nabcdefghijklmnop", "bearer\nabcdefghijklmnop"},
      {"cookie", "Cookie:\nsid=12345", "Cookie:\nsid=12345"},
      {"assignment after the name", "password=\nhunter22", "password=\nhunter22"},
      {"assignment before the sign", "password\n=hunter22", "password\n=hunter22"},
      {"password option", "tool --password\nhunter22", "tool --password\nhunter22"},
  };
  for (const auto& c : cases) {
    masker m;
    EXPECT_EQ(m.mask(c.text), c.masked) << c.what;
  }
}

// A secret's value stops at "]", so it used to end one short of a marker that an earlier
// rule put there and leave that marker's "]" behind the new one.
TEST(Masker, AMarkerInsideASecretLeavesNoBracketBehind) {
  const std::string gh = "ghp_" + repeat('a', 36);
  const maskCase cases[] = {
      {"token as the value", "password=" + gh + " next", "password=[SECRET_1] next"},
      {"token at the end of the value", "pwd=user:" + gh, "pwd=[SECRET_1]"},
      {"bracket that closes no marker", "[password=abc123]", "[password=[SECRET_1]]"},
      {"own marker as the value", "password=[SECRET_7]", "password=[SECRET_7]"},
  };
  for (const auto& c : cases) {
    masker m;
    std::string once = m.mask(c.text);
    EXPECT_EQ(once, c.masked) << c.what;
    EXPECT_EQ(m.mask(once), once) << c.what;
  }
}

// Past the memory's cap a value is no longer remembered, so it gets a new marker each time,
// and the numbers go on.
TEST(Masker, TheMemoryIsCapped) {
  masker m;
  for (size_t i = 0; i < masker::memoryCap; ++i) (void)m.token("SECRET", std::to_string(i));
  EXPECT_EQ(m.token("SECRET", "0"), "[SECRET_1]");
  EXPECT_EQ(m.token("SECRET", "late"), "[SECRET_200001]");
  EXPECT_EQ(m.token("SECRET", "late"), "[SECRET_200002]");
}
