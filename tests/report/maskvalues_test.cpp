#include "report/maskvalues.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "package/jsonout.h"

namespace {

using json = nlohmann::ordered_json;

struct shapeCase {
  const char* what;
  std::string value;
  std::string secret;  // empty: nothing in the value is a secret, so it stays as it was
};

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

}  // namespace

// A record carries a secret in one of the shapes the rules know, twice (at the top and in a
// nested list), written as JSON does, with its quotes and line feeds escaped; the next record
// follows on the next line. The secret goes, both lines parse, the next record stays as it
// was, and both places of the secret get one marker.
TEST(MaskValues, EveryShapeOfSecretGoesAndEveryLineStillParses) {
  const std::string next = R"({"pid":4,"name":"System"})";
  const shapeCase cases[] = {
      {"assignment", "user=bob password=hunter22 x", "hunter22"},
      {"assignment in double quotes", R"(setup password="hunter22")", "hunter22"},
      {"assignment in single quotes", "setup password='hunter22'", "hunter22"},
      {"JSON key and value in a value", R"({"api_key": "hunter22"})", "hunter22"},
      {"URL-encoded assignment", "pwd%3Dhunter22&x=1", "hunter22"},
      {"password option in quotes", R"(tool --password "hunter22" -v)", "hunter22"},
      {"short option in quotes", R"(mysql -p"hunter22" -h db)", "hunter22"},
      {"password option at the end", "tool --password hunter22", "hunter22"},
      {"short option that opens the value", "-phunter22 -h db", "hunter22"},
      {"net user at the end", "cmd /c net user support Winter2024!", "Winter2024!"},
      {"net user without a password at the end", "cmd /c net user support", ""},
      {"net user with the next word on the next line", "net user support\nWinter2024!", ""},
      {"authorization header in quotes", R"(curl -H "Authorization: Bearer abcdefgh" x)", "abcdefgh"},
      {"basic credential", "basic dXNlcjpwYXNzd29yZA==", "dXNlcjpwYXNzd29yZA=="},
      {"cookie in quotes", R"(curl -H "Cookie: sid=31d4d96e" x)", "31d4d96e"},
      {"password in a URL", "https://alice:hunter22@example.com/x", "hunter22"},
      {"JSON web token", "t=eyJhbGciOiJI.eyJzdWIiOjEy.c2lnbmF0dXJl", "eyJhbGciOiJI"},
      {"vendor token", "GITHUB=ghp_" + std::string(36, 'a'), "ghp_"},
      {"key block over its lines",
       "-----BEGIN RSA PRIVATE KEY-----\nMIIBOgIBAAJB\n-----END RSA PRIVATE KEY-----\nafter", "MIIBOgIBAAJB"},
      {"key block cut at the end of the value", "k: -----BEGIN PRIVATE KEY-----\nMIIBOgIBAAJB",
       "MIIBOgIBAAJB"},
      {"secret before a line feed", "password=hunter22\nnext line", "hunter22"},
      {"crypt hash", "root:$6$saltsalt$KDnb4wxyz:19000", "$6$saltsalt"},
      {"e-mail address in angle brackets", R"("Bob" <bob@example.com>)", "bob@example.com"},
  };
  for (const auto& c : cases) {
    masker m;
    const json record = {{"pid", 7}, {"command", c.value}, {"more", {{"args", {c.value, "x"}}}}};
    const std::string text = jsonLine(record) + next + "\n";
    const std::string masked = maskLines(m, text);
    if (c.secret.empty()) {
      EXPECT_EQ(masked, text) << c.what;
      continue;
    }
    EXPECT_EQ(masked.find(c.secret), std::string::npos) << c.what << ": " << masked;
    std::vector<std::string> lines = linesOf(masked);
    ASSERT_EQ(lines.size(), 2u) << c.what << ": " << masked;
    ASSERT_TRUE(json::accept(lines[0])) << c.what << ": " << lines[0];
    EXPECT_EQ(lines[1], next) << c.what;
    json back = json::parse(lines[0]);
    EXPECT_EQ(back["command"], back["more"]["args"][0]) << c.what;
    EXPECT_NE(back["command"], c.value) << c.what;
  }
}

// One masker for every file: a value keeps its marker from one file to the next, whatever
// its quoting, and markers are numbered in the order the values are written.
TEST(MaskValues, AValueKeepsItsMarkerAcrossFiles) {
  masker m;
  json leads =
      json::array({{{"title", "Odd tool"},
                    {"evidence", {"PID 12, tool.exe --password hunter22", "mail bob@example.com"}}}});
  EXPECT_TRUE(maskValues(m, leads));
  EXPECT_EQ(leads[0]["evidence"][0], "PID 12, tool.exe --password [SECRET_1]");
  EXPECT_EQ(leads[0]["evidence"][1], "mail [EMAIL_1]");
  EXPECT_EQ(leads[0]["title"], "Odd tool");

  const json autorun = {{"command", R"(setup password="hunter22" for bob@example.com)"},
                        {"note", "pwd=second2"}};
  json back = json::parse(maskLines(m, jsonLine(autorun)));
  EXPECT_EQ(back["command"], R"(setup password="[SECRET_1]" for [EMAIL_1])");
  EXPECT_EQ(back["note"], "pwd=[SECRET_2]");

  json plain = {{"n", 1}, {"on", true}, {"state", "set"}};
  EXPECT_FALSE(maskValues(m, plain));
}

// What masking leaves alone keeps its bytes: spacing, number forms, line ends, blank lines
// and a missing final line feed. A changed line is written again, compact.
TEST(MaskValues, LinesWithoutSecretsKeepTheirBytes) {
  const std::string text =
      "{\"a\": 1,  \"b\":\"x\"}\r\n\n{\"c\" : \"password=hunter22\", \"n\": 1.50}\r\n{\"d\":1.50E0}";
  masker m;
  EXPECT_EQ(maskLines(m, text),
            "{\"a\": 1,  \"b\":\"x\"}\r\n\n{\"c\":\"password=[SECRET_1]\",\"n\":1.5}\r\n{\"d\":1.50E0}");
  EXPECT_EQ(maskLines(m, ""), "");
}

// A log that is not JSON Lines through and through is masked as the one text it is, so a key
// block still reaches over its lines; a line nested deeper than a record ever is counts as
// not JSON, since writing it again would recurse once per level.
TEST(MaskValues, ATextThatIsNotAllJSONIsMaskedAsText) {
  const std::string deep = std::string(100'000, '[') + R"("password=hunter22")" + std::string(100'000, ']');
  const struct {
    const char* what;
    std::string text;
    std::string masked;
  } cases[] = {
      {"web log with a key block", "GET /a 200\n-----BEGIN PRIVATE KEY-----\nMIIB\nAAAA\n",
       "GET /a 200\n[KEY_1]"},
      {"one line of JSON, one of text", "{\"c\":\"x\"}\npassword=hunter22\n",
       "{\"c\":\"x\"}\npassword=[SECRET_1]\n"},
      {"nested too deep", deep + "\n",
       std::string(100'000, '[') + R"("password=[SECRET_1]")" + std::string(100'000, ']') + "\n"},
  };
  for (const auto& c : cases) {
    masker m;
    EXPECT_EQ(maskLines(m, c.text), c.masked) << c.what;
  }
}
