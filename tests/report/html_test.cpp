#include "report/html.h"

#include <gtest/gtest.h>

#include "report/htmlscan.h"

TEST(Html, EscapedTextParsesBackToTheSameCharacters) {
  struct {
    std::string in;
    std::string want;  // what a browser's parser makes of the output
  } cases[] = {
      {"plain text, ümlaut, 日本", "plain text, ümlaut, 日本"},
      {"<script>alert(1)</script>", "<script>alert(1)</script>"},
      {"\"><img src=x onerror=alert(1)>", "\"><img src=x onerror=alert(1)>"},
      {"' onmouseover='alert(1)", "' onmouseover='alert(1)"},
      {"&amp; &lt; &#60; &", "&amp; &lt; &#60; &"},
      {"javascript:alert(1)", "javascript:alert(1)"},
      {"</title></style><!-- -->", "</title></style><!-- -->"},
      {"line\r\nbreak\ttab", "line\r\nbreak\ttab"},
      // No parser keeps a NUL, and bytes that are not UTF-8 become "?" as in every file.
      {std::string("a\0b", 3), "a\uFFFDb"},
      {"a\xff\xfe"
       "b",
       "a?b"},
      {"\xed\xa0\x80", "?"},
  };
  for (const auto& c : cases) {
    std::string out = escaped(c.in);
    EXPECT_EQ(out.find('<'), std::string::npos) << out;
    EXPECT_EQ(out.find('"'), std::string::npos) << out;
    EXPECT_EQ(out.find('\''), std::string::npos) << out;
    EXPECT_EQ(out.find('\r'), std::string::npos) << out;
    EXPECT_EQ(htmlText(out), c.want) << out;
  }
}

TEST(Html, WriterEscapesTextAndAttributeValuesButNotItsOwnMarkup) {
  htmlWriter w;
  w.raw("<!doctype html>");
  w.open("div", {{"class", "lead \"><b x='1'>"}, {"id", "net"}});
  w.element("code", "<b>bold?</b>");
  w.raw("<br>");
  w.link("#leads", "a <i>link</i>");
  w.close("div");
  EXPECT_EQ(
      w.str(),
      "<!doctype html><div class=\"lead &quot;&gt;&lt;b x=&#39;1&#39;&gt;\" id=\"net\">"
      "<code>&lt;b&gt;bold?&lt;/b&gt;</code><br><a href=\"#leads\">a &lt;i&gt;link&lt;/i&gt;</a></div>");
  auto tags = scanTags(w.str());
  ASSERT_TRUE(tags.has_value()) << tags.error();
  std::vector<std::string> names;
  for (const tag& t : *tags) names.push_back(t.name);
  EXPECT_EQ(names, (std::vector<std::string>{"!doctype", "div", "code", "/code", "br", "a", "/a", "/div"}));
  EXPECT_EQ((*tags)[1].attrs.at("class"), "lead \"><b x='1'>");
}
