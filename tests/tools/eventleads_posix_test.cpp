#include <gtest/gtest.h>
#include <re2/re2.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "base/text.h"
#include "kit/samples.h"
#include "kit/scratch.h"
#include "kit/testpaths.h"
#include "tools/eventleads.h"

namespace {

using list = std::vector<std::string>;

const std::string fixtures = std::string(QUILLMOR_TESTS_FOLDER) + "/collectors/data/events";

std::span<const std::byte> bytesOf(const std::string& s) {
  return std::as_bytes(std::span(s.data(), s.size()));
}

// The leads of the tool's output, "level | title | evidence" each, and its last line.
struct printed {
  list leads;
  std::string count;
};

printed parse(const std::string& out) {
  printed p;
  size_t cut = out.rfind('\n', out.size() - 2);
  p.count = out.substr(cut + 1);
  for (const auto& l : nlohmann::json::parse(out.substr(0, cut + 1)))
    for (const auto& e : l["evidence"])
      p.leads.push_back(l["level"].get<std::string>() + " | " + l["title"].get<std::string>() + " | " +
                        l["file"].get<std::string>() + " | " + e.get<std::string>());
  return p;
}

}  // namespace

TEST(EventElements, AloneOrEnclosed) {
  struct {
    std::string what, text;
    list elements;
  } cases[] = {
      {"one after the other, as wevtutil prints them",
       "<Event a='1'><EventID>1</EventID></Event>\n<Event><x/></Event>\n",
       {"<Event a='1'><EventID>1</EventID></Event>", "<Event><x/></Event>"}},
      {"enclosed, behind a declaration",
       "<?xml version='1.0'?><Events><Event>\r\n<EventData/></Event></Events>",
       {"<Event>\r\n<EventData/></Event>"}},
      {"an empty element", "<Events><Event/><Event xmlns='e'/></Events>", {"<Event/>", "<Event xmlns='e'/>"}},
      {"an unfinished last event runs to the end",
       "<Event>a</Event><Event><System>",
       {"<Event>a</Event>", "<Event><System>"}},
      {"names that only begin alike", "<EventData><Data/></EventData><EventLog>", {}},
      {"nothing", "", {}},
  };
  for (const auto& c : cases) {
    list got;
    for (std::string_view e : eventElements(c.text)) got.emplace_back(e);
    EXPECT_EQ(got, c.elements) << c.what;
  }
}

TEST(EventFileText, ByteOrderMarks) {
  struct {
    std::string what, bytes, text;
  } cases[] = {
      {"UTF-16 little-endian", std::string("\xFF\xFE<\0E\0\xE9\0", 8), "<E\u00e9"},
      {"UTF-16 big-endian", std::string("\xFE\xFF\0<\0E\0\xE9", 8), "<E\u00e9"},
      {"UTF-8 with a mark", "\xEF\xBB\xBF<E\xC3\xA9", "<E\u00e9"},
      {"UTF-8 without", "<E\xC3\xA9", "<E\u00e9"},
  };
  for (const auto& c : cases) EXPECT_EQ(eventFileText(bytesOf(c.bytes)), c.text) << c.what;
}

TEST(EventLeads, AFolderOfExportedEvents) {
  std::ostringstream out, err;
  EXPECT_EQ(eventLeads({fixtures}, out, err), 0);
  printed p = parse(out.str());
  EXPECT_EQ(p.count, "8 events, 5 kept, 5 leads\n");
  EXPECT_EQ(
      p.leads,
      (list{"high | PowerShell script that runs an encoded PowerShell command | events-powershell.jsonl | "
            "2024-05-02T08:30:00.0000000Z S-1-5-21-1-2-3-1001 powershell.exe -nop -w hidden -enc "
            "SQBFAFgAIAAoAE4AZQB3AC0ATwBiAGoAZQBjAHQA",
            "high | Remote desktop login from the internet | events-security.jsonl | "
            "2024-05-02T08:15:30.1234567Z bob from 185.220.101.4",
            "high | Event log that was cleared | events-security.jsonl | 2024-05-02T09:01:11.5000000Z "
            "Security by admin",
            "high | Installed service that runs a command or comes from a temporary folder | "
            "events-system.jsonl | 2024-05-02T08:20:00.0000000Z BTOBTO: %COMSPEC% /Q /c echo whoami ^> "
            "\\\\127.0.0.1\\C$\\__out 2^>^&1",
            "low | Installed services | events-system.jsonl | 2024-05-01T12:00:00.0000000Z vmci: "
            "C:\\Windows\\System32\\drivers\\vmci.sys"}));
  EXPECT_EQ(err.str(), fixtures + "/system.xml: event 3 is not XML that can be read, skipped\n");
}

// The done-when of reading event log files: the same leads from the files as from the same
// events rendered to XML by python3-evtx, which carries times through a float and so only
// agrees with the log service's rendering to the millisecond.
TEST(EventLeads, EventLogFilesGiveTheLeadsOfTheirEventsAsXML) {
  const std::string samples = sharedFolder("evtx-samples");
  REQUIRE_SAMPLES(samples);
  scratchFolder rendered;
  for (const auto& e : std::filesystem::directory_iterator(samples)) {
    if (e.path().extension() != ".evtx") continue;
    std::string command = "/usr/bin/python3 '" + std::string(QUILLMOR_TESTS_FOLDER) +
                          "/access/evtx-reference.py' --xml '" + e.path().string() + "' > '" +
                          rendered.file(e.path().stem().string() + ".xml") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  std::ostringstream fromFiles, fromXML, errFiles, errXML;
  EXPECT_EQ(eventLeads({samples}, fromFiles, errFiles), 0);
  EXPECT_EQ(eventLeads({rendered.path()}, fromXML, errXML), 0);
  EXPECT_EQ(errFiles.str(), "");
  EXPECT_EQ(errXML.str(), "");
  printed files = parse(fromFiles.str()), xml = parse(fromXML.str());
  EXPECT_EQ(files.count, "134 events, 134 kept, 6 leads\n");
  EXPECT_EQ(files.count, xml.count);
  const re2::RE2 fraction(R"((\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3})\d{4}Z)");
  for (list* leads : {&files.leads, &xml.leads})
    for (std::string& l : *leads) re2::RE2::GlobalReplace(&l, fraction, R"(\1)");
  EXPECT_EQ(files.leads, xml.leads);
}

TEST(EventLeads, ArgumentsAndPathsThatCannotBeRead) {
  std::ostringstream out, err;
  EXPECT_EQ(eventLeads({}, out, err), 2);
  EXPECT_EQ(out.str(), "");
  std::ostringstream out2, err2;
  EXPECT_EQ(eventLeads({fixtures + "/system.xml", fixtures + "/none.xml"}, out2, err2), 1);
  EXPECT_EQ(parse(out2.str()).count, "3 events, 2 kept, 2 leads\n");
  EXPECT_NE(err2.str().find("none.xml"), std::string::npos) << err2.str();
}

TEST(EventLeads, TheProgramPrintsWhatItsCoreGives) {
  std::ostringstream expected, err;
  ASSERT_EQ(eventLeads({fixtures + "/security.xml"}, expected, err), 0);
  std::string command =
      std::string(QUILLMOR_TOOLS_FOLDER "/event-leads") + " '" + fixtures + "/security.xml' 2>/dev/null";
  FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string got;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) got.append(buf, n);
  EXPECT_EQ(pclose(p), 0);
  EXPECT_EQ(got, expected.str());
  EXPECT_EQ(parse(got).count, "3 events, 2 kept, 2 leads\n");
}
