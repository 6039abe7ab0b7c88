#include "package/jsonout.h"

#include <gtest/gtest.h>

#include <map>
#include <unordered_map>

#include "base/entryname.h"

namespace {

TEST(clean, makesEveryNameSafe) {
  const std::string part120(120, 'p');
  const std::string part121 = std::string(60, 'h') + std::string(11, 'm') + std::string(50, 't');
  // 59 ASCII bytes, then a two-byte letter that the cut after byte 60 splits.
  const std::string splitLetter = std::string(59, 'a') + "\xC3\xA9" + std::string(70, 'z');
  struct {
    std::string name;
    std::string want;
  } cases[] = {
      {"C:\\Users\\a\\..\\x?.txt ", "C_/Users/a/x_.txt"},
      {"../../x", "x"},
      {"C:\\x", "C_/x"},
      {"a/./b//c/", "a/b/c"},
      {"dots.../spaces   /. . ./end", "dots/spaces/end"},
      {"<>:\"|?*", "_______"},
      {std::string("tab\there\x01\x7F", 10), "tab_here__"},
      {std::string("nul\0x", 5), "nul_x"},
      {"", ""},
      {"/", ""},
      {"dir/" + part120, "dir/" + part120},
      {"dir/" + part121 + "/f", "dir/" + std::string(60, 'h') + "~" + std::string(50, 't') + "/f"},
      {splitLetter, std::string(59, 'a') + "_~" + std::string(50, 'z')},
      {"bad\xFF\xFE"
       "bytes.txt",
       "bad_bytes.txt"},
      {"caf\xC3\xA9/\xE6\x97\xA5\xE8\xAA\x8C.txt", "caf\xC3\xA9/\xE6\x97\xA5\xE8\xAA\x8C.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(clean(c.name), c.want) << c.name;
}

TEST(sortedKeys, givesAscendingByteOrder) {
  std::unordered_map<std::string, int> m{{"b", 1}, {"\xC3\xA9", 2}, {"B", 3}, {"a", 4}, {"", 5}};
  EXPECT_EQ(sortedKeys(m), (std::vector<std::string>{"", "B", "a", "b", "\xC3\xA9"}));
}

TEST(json, writesTextsByTheRulesOfEachForm) {
  using ordered = nlohmann::ordered_json;
  struct {
    const char* what;
    ordered value;
    std::string text;
    std::string line;
  } cases[] = {
      {"record fields keep their order", ordered{{"zeta", 1}, {"alpha", "x"}, {"list", {1, 2}}},
       "{\n \"zeta\": 1,\n \"alpha\": \"x\",\n \"list\": [\n  1,\n  2\n ]\n}\n",
       "{\"zeta\":1,\"alpha\":\"x\",\"list\":[1,2]}\n"},
      {"map keys ascend", ordered(std::map<std::string, int>{{"b", 2}, {"a", 1}}),
       "{\n \"a\": 1,\n \"b\": 2\n}\n", "{\"a\":1,\"b\":2}\n"},
      {"html characters", ordered{{"t", "<b>&</b>"}},
       "{\n \"t\": \"\\u003cb\\u003e\\u0026\\u003c/b\\u003e\"\n}\n", "{\"t\":\"<b>&</b>\"}\n"},
      {"line and paragraph separators", ordered("a\u2028b\u2029c"), "\"a\\u2028b\\u2029c\"\n",
       "\"a\u2028b\u2029c\"\n"},
      {"other text outside ASCII stays", ordered("caf\xC3\xA9 \xE2\x80\x93 \xF0\x9F\x98\x80"),
       "\"caf\xC3\xA9 \xE2\x80\x93 \xF0\x9F\x98\x80\"\n", "\"caf\xC3\xA9 \xE2\x80\x93 \xF0\x9F\x98\x80\"\n"},
      {"invalid UTF-8",
       ordered("a\xFF"
               "b\xC3"),
       "\"a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD\"\n",
       "\"a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD\"\n"},
      {"control characters", ordered(std::string("q\"\\\n\x01", 5)), "\"q\\\"\\\\\\n\\u0001\"\n",
       "\"q\\\"\\\\\\n\\u0001\"\n"},
      {"empty containers", ordered{{"o", ordered::object()}, {"a", ordered::array()}},
       "{\n \"o\": {},\n \"a\": []\n}\n", "{\"o\":{},\"a\":[]}\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(jsonText(c.value), c.text) << c.what;
    EXPECT_EQ(jsonLine(c.value), c.line) << c.what;
  }
}

TEST(json, plainObjectsSortTheirKeysToo) {
  nlohmann::json value{{"b", 1}, {"a", "<"}};
  EXPECT_EQ(jsonText(value), "{\n \"a\": \"\\u003c\",\n \"b\": 1\n}\n");
  EXPECT_EQ(jsonLine(value), "{\"a\":\"<\",\"b\":1}\n");
}

}  // namespace
