#include "collectors/persist/taskxml.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "kit/bytes.h"
#include "kit/scratch.h"
#include "sys/file.h"

namespace {

const std::string declaration = R"(<?xml version="1.0" encoding="UTF-16"?>)";

const std::string updater = R"(
<Task version="1.2" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">
  <RegistrationInfo><Author>bob</Author></RegistrationInfo>
  <Principals>
    <Principal id="Author"><UserId>S-1-5-18</UserId></Principal>
    <Principal id="Group"><GroupId>Users</GroupId></Principal>
  </Principals>
  <Settings><Enabled>false</Enabled><Hidden>true</Hidden></Settings>
  <Actions Context="Author">
    <Exec><Command>C:\Users\bob\AppData\Local\upd.exe</Command><Arguments>/silent <!-- c -->&amp; <![CDATA[quiet]]></Arguments></Exec>
    <ComHandler><ClassId>{A6BA00FE-40E8-477C-B713-C64A14F18ADB}</ClassId><Data><![CDATA[<x/>]]></Data></ComHandler>
    <Exec><Command>cmd.exe</Command></Exec>
  </Actions>
</Task>)";

std::vector<std::byte> utf8(const std::string& text) {
  auto b = std::as_bytes(std::span(text));
  return {b.begin(), b.end()};
}

std::vector<std::byte> utf16(const std::string& ascii, bool mark) {
  std::u16string units = mark ? u"\uFEFF" : u"";
  for (char c : ascii) units.push_back(static_cast<unsigned char>(c));
  return le16(units);
}

void expectUpdater(const result<taskXML>& t) {
  ASSERT_TRUE(t.has_value()) << t.error().text();
  EXPECT_EQ(t->author, "bob");
  ASSERT_EQ(t->principals.size(), 2u);
  EXPECT_EQ(t->principals[0].userId, "S-1-5-18");
  EXPECT_EQ(t->principals[1].groupId, "Users");
  EXPECT_EQ(t->enabled, "false");
  EXPECT_EQ(t->hidden, "true");
  ASSERT_EQ(t->execs.size(), 2u);
  EXPECT_EQ(t->execs[0].command, "C:\\Users\\bob\\AppData\\Local\\upd.exe");
  EXPECT_EQ(t->execs[0].arguments, "/silent & quiet");
  EXPECT_EQ(t->execs[1].command, "cmd.exe");
  EXPECT_EQ(t->execs[1].arguments, "");
  ASSERT_EQ(t->coms.size(), 1u);
  EXPECT_EQ(t->coms[0].classId, "{A6BA00FE-40E8-477C-B713-C64A14F18ADB}");
  EXPECT_EQ(t->coms[0].data, "<x/>");
}

}  // namespace

// Task Scheduler writes UTF-16 with a mark and a declaration; copies and hand-made tasks
// come in every other form.
TEST(TaskXML, ReadsEveryEncodingWithAndWithoutDeclaration) {
  struct {
    const char* what;
    std::vector<std::byte> bytes;
  } cases[] = {
      {"UTF-16 with mark and declaration", utf16(declaration + updater, true)},
      {"UTF-16 without mark", utf16(declaration + updater, false)},
      {"UTF-16 without declaration", utf16(updater, true)},
      {"UTF-8 with declaration", utf8(R"(<?xml version="1.0"?>)" + updater)},
      {"UTF-8 without declaration", utf8(updater)},
      {"UTF-8 with mark", utf8("\xEF\xBB\xBF" + updater)},
      {"UTF-8 with mark and declaration", utf8("\xEF\xBB\xBF<?xml version=\"1.0\"?>" + updater)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expectUpdater(readTaskXML(c.bytes));
  }
}

TEST(TaskXML, TakesOnlyTheExactElementNamesAndLeavesMissingOnesEmpty) {
  auto t = parseTaskXML(
      "<Task><registrationinfo><Author>x</Author></registrationinfo><Settings><enabled>false</enabled></"
      "Settings>"
      "<Actions><exec><Command>a.exe</Command></exec><Exec/></Actions></Task>");
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->author, "");
  EXPECT_EQ(t->enabled, "");
  EXPECT_TRUE(t->principals.empty());
  ASSERT_EQ(t->execs.size(), 1u);
  EXPECT_EQ(t->execs[0].command, "");
}

TEST(TaskXML, BrokenTextIsAnError) {
  for (const char* text :
       {"", "   ", "<Task><Actions></Task>", "<Task>", "not xml at all", "<Task><Exec>&#xZZ;</Exec></Task"}) {
    auto t = parseTaskXML(text);
    EXPECT_FALSE(t.has_value()) << text;
    if (!t) {
      EXPECT_NE(t.error().text().find("XML error at byte "), std::string::npos) << t.error().text();
    }
  }
}

// The declaration is whatever ends at the first "?>" after the first character.
TEST(TaskXML, DropsTextUpToTheFirstDeclarationEnd) {
  struct {
    std::string in, out;
  } cases[] = {
      {"<?xml?><Task/>", "<Task/>"},
      {"<Task/>", "<Task/>"},
      {"?><Task/>", "?><Task/>"},
      {"<Task><!-- ?> --></Task>", " --></Task>"},
  };
  for (const auto& c : cases) EXPECT_EQ(taskText(utf8(c.in)), c.out) << c.in;
}

// Character references to what UTF-8 cannot carry do not get into the records.
TEST(TaskXML, TextsAreValidUTF8) {
  auto t = parseTaskXML("<Task><RegistrationInfo><Author>a&#xD800;b\xFF</Author></RegistrationInfo></Task>");
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->author, "a?b?");
}

// A declared entity is never expanded, so a billion laughs costs the size of the file, and
// an external one is never fetched.
TEST(TaskXML, NeverExpandsOrLoadsEntities) {
  scratchFolder folder;
  std::string secret = joinPath(folder.path(), "secret.txt");
  {
    auto f = osFile::createNew(secret);
    ASSERT_TRUE(f.has_value());
    ASSERT_TRUE(f->writeAll(std::as_bytes(std::span(std::string_view("leaked-mark")))).has_value());
  }
  std::string bomb = "<!DOCTYPE Task [<!ENTITY a0 \"laugh\">";
  for (int i = 1; i < 10; ++i) {
    bomb += "<!ENTITY a" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) bomb += "&a" + std::to_string(i - 1) + ";";
    bomb += "\">";
  }
  bomb += "<!ENTITY xxe SYSTEM \"file://" + secret + "\">]>";
  bomb +=
      "<Task><RegistrationInfo><Author>&a9;</Author></RegistrationInfo>"
      "<Actions><Exec><Command>&xxe;</Command></Exec></Actions></Task>";
  auto t = parseTaskXML(bomb);
  if (!t) return;  // refusing it is as good
  EXPECT_EQ(t->author, "&a9;");
  ASSERT_EQ(t->execs.size(), 1u);
  EXPECT_EQ(t->execs[0].command.find("leaked-mark"), std::string::npos);
  EXPECT_LE(t->execs[0].command.size(), 10u);
}

TEST(TaskXML, BoundedOnHostileInput) {
  std::mt19937 random(7);
  std::vector<std::byte> noise(1 << 20);
  for (std::byte& b : noise) b = std::byte(random() & 0xFF);
  auto t = readTaskXML(noise);
  if (t) {
    EXPECT_TRUE(t->execs.empty() && t->coms.empty());
  }

  std::string deep;
  for (int i = 0; i < 100'000; ++i) deep += "<a>";
  for (int i = 0; i < 100'000; ++i) deep += "</a>";
  EXPECT_TRUE(parseTaskXML(deep).has_value());

  // Only the first MiB is looked at: a task placed after it is not seen.
  std::string padded(taskFileMax, ' ');
  padded += "<Task/>";
  EXPECT_FALSE(parseTaskXML(padded).has_value());
  EXPECT_FALSE(readTaskXML(utf8(padded)).has_value());

  std::string many = "<Task><Actions>";
  for (int i = 0; i < 20'000; ++i) many += "<Exec><Command>x</Command></Exec>";
  many += "</Actions></Task>";
  auto t2 = parseTaskXML(many);
  ASSERT_TRUE(t2.has_value());
  EXPECT_EQ(t2->execs.size(), 20'000u);
}
