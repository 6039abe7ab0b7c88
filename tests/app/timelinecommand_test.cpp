#include "app/timelinecommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/text.h"
#include "kit/commandrun.h"
#include "kit/package.h"
#include "kit/samples.h"
#include "kit/scratch.h"

namespace {

// Real logs of attack techniques.
const std::string samples = sharedFolder("evtx-samples");

commandOutcome runTimeline(const std::vector<std::string>& args, const std::string& env,
                           const std::string& typed = "") {
  return runCommand([&](const openConsole& console) { return timelineCommand(args, console); }, env, typed);
}

std::vector<nlohmann::json> lines(const std::string& text) {
  std::vector<nlohmann::json> rows;
  for (const std::string& line : trimmedLines(text))
    if (!line.empty()) rows.push_back(nlohmann::json::parse(line));
  return rows;
}

std::string manifestOf(const std::string& host) {
  return R"({"started":"2024-05-09T00:00:00Z","finished":"2024-05-09T00:05:00Z","host":{"hostname":")" +
         host + R"(","booted":"2024-05-01T00:00:00Z"}})";
}

const std::string processes = R"({"pid":4,"name":"a.exe","started":"2024-05-02T08:15:30Z"})"
                              "\n"
                              R"({"pid":5,"name":"b.exe","started":"2024-05-02T08:16:30Z"})"
                              "\n";

}  // namespace

// Two machines make one stream whose rows name their machine; the AI folder's masked copies
// and files without times add nothing.
TEST(TimelineCommand, ThePackagesOfSeveralMachinesMakeOneStream) {
  scratchFolder dir;
  for (const std::string host : {"pc1", "pc2"})
    makePackage(dir.file(host + ".zip"), {{"processes.jsonl", processes, {}},
                                          {"ai/processes.jsonl", processes, {}},
                                          {"report.html", "<p>2024-05-02T08:15:30Z</p>", {}},
                                          {"manifest.json", manifestOf(host), {}}});
  commandOutcome got = runTimeline({dir.file("pc1.zip"), dir.file("pc2.zip")}, password);
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.err, "");
  std::vector<nlohmann::json> rows = lines(got.out);
  ASSERT_EQ(rows.size(), 10u) << got.out;  // per machine two processes and three times of the manifest
  EXPECT_EQ(rows[0],
            nlohmann::json::parse(R"({"message":"pid=4; name=a.exe","datetime":"2024-05-02T08:15:30Z",)"
                                  R"("timestamp_desc":"Process started","timestamp":1714637730000000,)"
                                  R"("kind":"processes","source_file":"processes.jsonl","host":"pc1"})"));
  EXPECT_EQ(rows[5]["host"], "pc2");
  EXPECT_EQ(rows[4]["message"], "event=computer started; host=pc1");
}

// The prompt goes to standard error, so that standard output holds rows only; -o writes a new
// file and never replaces one; --csv gives the page's CSV.
TEST(TimelineCommand, PromptOutputFileAndCsv) {
  scratchFolder dir;
  makePackage(dir.file("p.zip"),
              {{"processes.jsonl", processes, {}}, {"manifest.json", manifestOf("pc1"), {}}});

  commandOutcome typed = runTimeline({dir.file("p.zip")}, "", std::string(password) + "\n");
  EXPECT_EQ(typed.status, 0) << typed.err;
  EXPECT_EQ(lines(typed.out).size(), 5u);
  EXPECT_EQ(typed.err, "Password: ");

  commandOutcome toFile = runTimeline({"--csv", "-o", dir.file("t.csv"), dir.file("p.zip")}, password);
  EXPECT_EQ(toFile.status, 0) << toFile.err;
  EXPECT_EQ(toFile.out, "");
  std::vector<std::byte> csv = readWhole(dir.file("t.csv"));
  std::string text(reinterpret_cast<const char*>(csv.data()), csv.size());
  EXPECT_TRUE(startsWith(text,
                         "message,datetime,timestamp_desc,timestamp,kind,source_file,host\r\n"
                         "\"pid=4; name=a.exe\",\"2024-05-02T08:15:30Z\",\"Process started\","))
      << text;

  commandOutcome again = runTimeline({"-o", dir.file("t.csv"), dir.file("p.zip")}, password);
  EXPECT_EQ(again.status, 2);
  EXPECT_NE(again.err.find("t.csv"), std::string::npos) << again.err;
  EXPECT_EQ(readWhole(dir.file("t.csv")), csv);
}

// Every event of a package's event log files, found by their first bytes, is one row.
TEST(TimelineCommand, EveryEventOfTheEventLogFiles) {
  REQUIRE_SAMPLES(samples);
  std::vector<std::byte> log = readWhole(joinPath(samples, "LM_Remote_Service02_7045.evtx"));
  scratchFolder dir;
  makePackage(dir.file("p.zip"),
              {{"logs/System.bin", std::string(reinterpret_cast<const char*>(log.data()), log.size()), {}},
               {"manifest.json", manifestOf("pc1"), {}}});
  commandOutcome got = runTimeline({dir.file("p.zip")}, password);
  EXPECT_EQ(got.status, 0) << got.err;
  std::map<std::string, int> kinds;
  for (const auto& row : lines(got.out)) {
    kinds[row["kind"]]++;
    if (row["kind"] != "event log") continue;
    EXPECT_EQ(row["source_file"], "logs/System.bin");
    EXPECT_EQ(row["timestamp_desc"], "Event logged");
    EXPECT_TRUE(startsWith(row["message"].get<std::string>(), "System 7045 Service Control Manager: "))
        << row;
    EXPECT_NE(row["message"].get<std::string>().find("ServiceName="), std::string::npos) << row;
  }
  EXPECT_EQ(kinds["event log"], 3);  // as tools/event-leads counts the file's events
}

TEST(TimelineCommand, WhatCannotBeRead) {
  scratchFolder dir;
  makePackage(dir.file("good.zip"),
              {{"processes.jsonl", processes, {}}, {"manifest.json", manifestOf("pc1"), {}}});
  makePackage(dir.file("bare.zip"), {{"processes.jsonl", "{broken\n" + processes, {}}});
  struct {
    std::vector<std::string> args;
    std::string env;
    int status;
    size_t rows;
    std::string err;
  } cases[] = {
      {{}, password, 2, 0, "Error: usage: quillmor-collect timeline [-o FILE] [--csv] <package>...\n"},
      {{"-x", dir.file("good.zip")}, password, 2, 0, "Error: usage:"},
      {{dir.file("good.zip")},
       "wrong password",
       2,
       0,
       "Error: " + dir.file("good.zip") + ": the password is wrong\n"},
      // The rows of the packages that open still come.
      {{dir.file("missing.zip"), dir.file("good.zip")}, password, 2, 5, "Error: "},
      // Without a manifest the rows name no machine; a broken line is passed over.
      {{dir.file("bare.zip")},
       password,
       0,
       2,
       "Note: " + dir.file("bare.zip") + ": manifest.json cannot be read"},
  };
  for (const auto& c : cases) {
    commandOutcome got = runTimeline(c.args, c.env);
    EXPECT_EQ(got.status, c.status) << got.err;
    EXPECT_EQ(lines(got.out).size(), c.rows) << got.out;
    EXPECT_EQ(got.err.substr(0, c.err.size()), c.err);
  }
}

// A full disk refuses the rows only when the console's buffer goes out at the end: the rows
// are lost, and the status and a message must say so.
TEST(TimelineCommand, RowsThatCannotBeWrittenFail) {
  std::FILE* full = std::fopen("/dev/full", "w");
  if (!full) GTEST_SKIP() << "/dev/full is a Linux device";
  scratchFolder dir;
  makePackage(dir.file("p.zip"),
              {{"processes.jsonl", processes, {}}, {"manifest.json", manifestOf("pc1"), {}}});
  commandOutcome got =
      runCommand([&](const openConsole& console) { return timelineCommand({dir.file("p.zip")}, console); },
                 password, "", full);
  std::fclose(full);
  EXPECT_EQ(got.status, 2);
  // The system's reason follows, in its own words on each system.
  EXPECT_TRUE(startsWith(got.err, "Error: the rows could not be written: ")) << got.err;
  EXPECT_GT(got.err.size(), std::string("Error: the rows could not be written: \n").size()) << got.err;
}
