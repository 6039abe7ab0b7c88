#include "collectors/logs/eventread.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/utf16.h"
#include "collectors/eventxml.h"

namespace {

using pairs = std::vector<std::pair<std::string, std::string>>;

// The keys every event has, for an event of the default shape.
eventMap fixedKeys(eventMap more = {}) {
  eventMap e = {{"TimeCreated", "2024-05-02T08:15:30.1234567Z"},
                {"EventID", "4624"},
                {"Channel", "Security"},
                {"Provider", "Microsoft-Windows-Security-Auditing"},
                {"Computer", "WS01.corp.example"}};
  for (auto& [k, v] : more) e[k] = v;
  return e;
}

}  // namespace

TEST(ReadEvent, DataItemsByNameAndPosition) {
  struct {
    std::string what;
    pairs data;
    eventMap more;
  } cases[] = {
      {"named items, white space trimmed",
       {{"TargetUserName", " alice\r\n"}, {"LogonType", "10"}},
       {{"TargetUserName", "alice"}, {"LogonType", "10"}}},
      {"three unnamed items",
       {{"", "a"}, {"", "b"}, {"", "c"}},
       {{"Data1", "a"}, {"Data2", "b"}, {"Data3", "c"}}},
      {"an unnamed item after a named one counts its position",
       {{"Param1", "x"}, {"", "y"}},
       {{"Param1", "x"}, {"Data2", "y"}}},
      {"a dash, blanks and nothing leave no key; one other character does",
       {{"IpAddress", "-"}, {"IpPort", "  \t "}, {"Empty", ""}, {"KeyLength", "0"}, {"", "-"}},
       {{"KeyLength", "0"}}},
      {"a later item of the same name wins", {{"Path", "first"}, {"Path", "second"}}, {{"Path", "second"}}},
      {"escapes and CDATA are decoded",
       {{"CommandLine", "a &amp; b &lt;c&gt; <![CDATA[<d>]]>"}},
       {{"CommandLine", "a & b <c> <d>"}}},
      {"text is cut at 4000 characters",
       {{"ScriptBlockText", std::string(4001, 'x')}},
       {{"ScriptBlockText", std::string(4000, 'x') + "\u2026"}}},
      {"4000 characters stay whole",
       {{"ScriptBlockText", std::string(4000, 'x')}},
       {{"ScriptBlockText", std::string(4000, 'x')}}},
  };
  for (const auto& c : cases) {
    auto e = readEvent(eventXML({.data = c.data}));
    ASSERT_TRUE(e.has_value()) << c.what;
    EXPECT_EQ(*e, fixedKeys(c.more)) << c.what;
  }
}

// The log service writes user data with a Channel of its own (the log that event 104 says was
// cleared); a hostile log can name anything so. The event's own System values stay.
TEST(ReadEvent, DataNeverTakesTheEventsOwnKeys) {
  const std::string cleared =
      "<LogFileCleared xmlns='http://manifests.microsoft.com/win/2004/08/windows/eventlog'>"
      "<SubjectUserName>bob</SubjectUserName><Channel>Microsoft-Windows-Sysmon/Operational</Channel>"
      "<BackupPath></BackupPath></LogFileCleared>";
  auto e = readEvent(eventXML({.data = {{"TimeCreated", "2001-01-01T00:00:00.0000000Z"},
                                        {"EventID", "1102"},
                                        {"Provider", "Microsoft-Windows-Eventlog"},
                                        {"Computer", "DC01"},
                                        {"LogonType", "10"}},
                               .userData = cleared + "<X><EventID>104</EventID></X>"}));
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(*e, fixedKeys({{"EventData.TimeCreated", "2001-01-01T00:00:00.0000000Z"},
                           {"EventData.EventID", "1102"},
                           {"EventData.Provider", "Microsoft-Windows-Eventlog"},
                           {"EventData.Computer", "DC01"},
                           {"LogonType", "10"},
                           {"SubjectUserName", "bob"},
                           {"UserData.Channel", "Microsoft-Windows-Sysmon/Operational"},
                           {"UserData.EventID", "104"}}));
}

TEST(ReadEvent, ControlCharactersBecomeBlanks) {
  struct {
    std::string what, raw, text;
  } cases[] = {
      {"decimal reference to 1", "a&#1;b", "a b"},
      {"hexadecimal references with zeros and either case", "a&#x01;b&#x1f;c&#x1F;d&#x00000B;e", "a b c d e"},
      {"references to allowed characters stay", "a&#9;b&#65;c&#x20;d", "a\tbAc d"},
      {"raw control characters",
       "a\x01"
       "b\x1f"
       "c",
       "a b c"},
      {"the non-characters U+FFFE and U+FFFF",
       "a\xEF\xBF\xBE"
       "b\xEF\xBF\xBF"
       "c",
       "a b c"},
  };
  for (const auto& c : cases) {
    auto e = readEvent(eventXML({.data = {{"CommandLine", c.raw}}}));
    ASSERT_TRUE(e.has_value()) << c.what;
    EXPECT_EQ((*e)["CommandLine"], c.text) << c.what;
  }
}

TEST(ReadEvent, UserDataElementsAndTheAccount) {
  // A cleared security log (1102) keeps its details in UserData, not EventData.
  std::string cleared =
      "<LogFileCleared xmlns='http://manifests.microsoft.com/win/2004/08/windows/eventlog'>"
      "<SubjectUserSid>S-1-5-21-1-2-3-500</SubjectUserSid><SubjectUserName>admin</SubjectUserName>"
      "<SubjectDomainName>CORP</SubjectDomainName><SubjectLogonId>0x5a3c1</SubjectLogonId></LogFileCleared>";
  auto e = readEvent(eventXML({.provider = "Microsoft-Windows-Eventlog",
                               .id = "1102",
                               .sid = "S-1-5-18",
                               .data = {{"SubjectUserName", "from data"}},
                               .userData = cleared}),
                     [](const std::string& sid) { return sid == "S-1-5-18" ? "NT AUTHORITY\\SYSTEM" : sid; });
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(*e, (eventMap{{"TimeCreated", "2024-05-02T08:15:30.1234567Z"},
                          {"EventID", "1102"},
                          {"Channel", "Security"},
                          {"Provider", "Microsoft-Windows-Eventlog"},
                          {"Computer", "WS01.corp.example"},
                          {"SubjectUserSid", "S-1-5-21-1-2-3-500"},
                          {"SubjectUserName", "admin"},
                          {"SubjectDomainName", "CORP"},
                          {"SubjectLogonId", "0x5a3c1"},
                          {"User", "NT AUTHORITY\\SYSTEM"}}));

  // Without a namer the identifier stands for itself.
  EXPECT_EQ((*readEvent(eventXML({.sid = "S-1-5-21-9"})))["User"], "S-1-5-21-9");
  EXPECT_FALSE(readEvent(eventXML({}))->contains("User"));

  std::string many = "<Many>";
  for (int i = 1; i <= 25; ++i) many += "<E" + std::to_string(i) + " a='1'>v</E" + std::to_string(i) + ">";
  auto m = readEvent(eventXML({.userData = many + "</Many>"}));
  ASSERT_TRUE(m.has_value());
  EXPECT_TRUE(m->contains("E20"));
  EXPECT_FALSE(m->contains("E21"));

  auto longText = readEvent(eventXML({.userData = "<X><Param>" + std::string(2001, 'y') + "</Param></X>"}));
  EXPECT_EQ((*longText)["Param"], std::string(2000, 'y') + "\u2026");
}

TEST(ReadEvent, TimesInTheLogServicesForm) {
  struct {
    std::string given, read;
  } cases[] = {
      {"2024-05-02T08:15:30.1234567Z", "2024-05-02T08:15:30.1234567Z"},
      {"2019-03-19T23:35:07.524202100Z", "2019-03-19T23:35:07.5242021Z"},  // libevtx
      {"2019-03-19 23:35:07.524200", "2019-03-19T23:35:07.5242000Z"},      // python-evtx
      {"2019-03-19 23:35:07", "2019-03-19T23:35:07.0000000Z"},
      {"2019-03-19T23:35:07.5+01:00",
       "2019-03-19T23:35:07.5+01:00"},  // a zone other than UTC is not ours to move
      {"yesterday", "yesterday"},
      {"2019-03-19", "2019-03-19"},
      {"2019-03-19T23:35", "2019-03-19T23:35"},
      {"2024", "2024"},
      {"2019-02-29T23:35:07Z", "2019-02-29T23:35:07Z"},
      {"2019-03-19T23:35:07,5Z", "2019-03-19T23:35:07,5Z"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(serviceTime(c.given), c.read) << c.given;
    EXPECT_EQ((*readEvent(eventXML({.time = c.given})))["TimeCreated"], c.read) << c.given;
  }
}

// A time shorter than its form is refused as it stands. Each cut lies alone on the heap, so
// that the sanitizers' build sees a look past its end.
TEST(ReadEvent, ATimeCutShortIsReadNoFurther) {
  const std::string whole = "2024-05-02T08:15:30.1234567Z";
  for (size_t n : {0, 4, 7, 10, 13, 16, 18}) {
    std::vector<char> alone(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
    alone.shrink_to_fit();
    std::string_view cut(alone.data(), alone.size());
    EXPECT_EQ(serviceTime(cut), cut) << n;
  }
}

TEST(ReadEvent, RefusesWhatIsNotXML) {
  std::string whole = eventXML({.data = {{"A", "b"}}});
  for (std::string bad : {std::string(), std::string("no xml at all"), whole.substr(0, whole.size() / 2),
                          std::string("<Event><System></Event>")})
    EXPECT_FALSE(readEvent(bad).has_value()) << bad;
  // Another root and a missing System part still decode, with empty fixed keys.
  auto bare = readEvent("<Other><EventData><Data Name='A'>b</Data></EventData></Other>");
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(*bare, (eventMap{{"TimeCreated", ""},
                             {"EventID", ""},
                             {"Channel", ""},
                             {"Provider", ""},
                             {"Computer", ""},
                             {"A", "b"}}));
}

namespace {

// What the log service would write: the event as UTF-16 with its terminating zero.
std::vector<std::byte> utf16z(const std::string& text) {
  std::u16string w = u16(text);
  std::vector<std::byte> out((w.size() + 1) * 2);
  std::memcpy(out.data(), w.c_str(), out.size());
  return out;
}

}  // namespace

TEST(RenderEvent, TheBufferGrowsOnlyWithinItsCeiling) {
  struct {
    std::string what;
    size_t needs;  // bytes the event needs
    bool text;     // rendered
    size_t after;  // the buffer's size afterwards
  } cases[] = {
      {"fits", 100, true, renderStart},
      {"exactly the buffer", renderStart, true, renderStart},
      {"needs more: the buffer becomes that size", renderStart + 10, true, renderStart + 10},
      {"just below 4 MiB", renderCeiling - 2, true, renderCeiling - 2},
      {"4 MiB or more: skipped", renderCeiling, false, renderStart},
  };
  for (const auto& c : cases) {
    std::vector<std::byte> buffer(renderStart);
    std::vector<std::byte> event = utf16z("<Event/>");
    event.resize(std::max(c.needs, event.size()));
    int calls = 0;
    auto text = renderEvent(buffer, [&](std::span<std::byte> room, size_t& used) {
      ++calls;
      used = event.size();
      if (room.size() < event.size()) return false;
      std::memcpy(room.data(), event.data(), event.size());
      return true;
    });
    EXPECT_EQ(text.has_value(), c.text) << c.what;
    if (text) {
      EXPECT_EQ(*text, "<Event/>") << c.what;
    }
    EXPECT_EQ(buffer.size(), c.after) << c.what;
    EXPECT_LE(calls, 2) << c.what;
  }
}

TEST(RenderEvent, AFailureThatAsksForNoMoreRoomIsNotRetried) {
  std::vector<std::byte> buffer(renderStart);
  int calls = 0;
  auto failing = [&](std::span<std::byte>, size_t& used) {
    ++calls;
    used = 0;
    return false;
  };
  EXPECT_FALSE(renderEvent(buffer, failing).has_value());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(buffer.size(), renderStart);
  // The text ends at the first zero unit, whatever the size says.
  std::vector<std::byte> twice = utf16z("ab");
  twice.insert(twice.end(), twice.begin(), twice.end());
  EXPECT_EQ(renderedText(twice, twice.size()), "ab");
  EXPECT_EQ(renderedText(twice, 2), "a");
}
