#include "report/finish.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "base/text.h"
#include "collect/primitives.h"
#include "engine/scheduler.h"

namespace {

const std::string program = "quillmor-collect 9.9.9";
const programInfo about{program, "https://viewer.example/open", "https://guide.example/help"};

std::string sha256Hex(const std::string& data) {
  auto d = digest::hash(hashKind::sha256).value();
  d.write(std::as_bytes(std::span(data)));
  return hexText(d.sum().value());
}

}  // namespace

TEST(Finish, WritesTheLeadsMostImportantFirstOrAnEmptyList) {
  {
    collection c;
    EXPECT_EQ(finish(*c.r, about), std::vector<std::string>{});
    EXPECT_EQ(c.packaged()["leads.json"], "[]\n");
  }
  collection c;
  c.r->leads.add("medium", "Worth a look", "Why.", "a.txt", "one");
  c.r->leads.add("high", "Look first", "Why.", "b.txt", "two");
  EXPECT_EQ(finish(*c.r, about), std::vector<std::string>{});
  auto leads = nlohmann::json::parse(c.packaged()["leads.json"]);
  ASSERT_EQ(leads.size(), 2u);
  EXPECT_EQ(leads[0]["title"], "Look first");
  EXPECT_EQ(leads[1]["title"], "Worth a look");
}

// The manifest comes last and lists every entry before it, with the digest of what the
// package holds, but not itself.
TEST(Finish, TheManifestListsEveryOtherEntryWithItsDigest) {
  options o;
  o.caseName = "case-7";
  o.days = 12;
  o.quick = true;
  collection c(o);
  c.r->admin = true;
  c.r->host.Hostname = "WS-01";
  c.r->steps.push_back({"Processes", "done", "1.25s", "18 processes", {}});
  ASSERT_TRUE(c.r->b->bytes("processes.jsonl", "{\"pid\":4}\n"));
  EXPECT_EQ(finish(*c.r, about), std::vector<std::string>{});
  EXPECT_EQ(c.entryNames().back(), "manifest.json");
  auto entries = c.packaged();
  auto m = nlohmann::ordered_json::parse(entries["manifest.json"]);
  std::vector<std::string> keys;
  for (const auto& [key, value] : m.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"administrator", "case", "days", "files", "finished", "full",
                                            "host", "program", "quick", "started", "steps"}));
  EXPECT_EQ(m["administrator"], true);
  EXPECT_EQ(m["case"], "case-7");
  EXPECT_EQ(m["days"], 12);
  EXPECT_EQ(m["quick"], true);
  EXPECT_EQ(m["full"], false);
  EXPECT_EQ(m["program"], program);
  EXPECT_EQ(m["host"]["hostname"], "WS-01");
  EXPECT_EQ(m["steps"][0]["found"], "18 processes");
  std::vector<std::string> listed;
  for (const auto& f : m["files"]) {
    listed.push_back(f["path"]);
    EXPECT_EQ(f["sha256"], sha256Hex(entries[f["path"]])) << f["path"];
  }
  EXPECT_EQ(listed.front(), "processes.jsonl");
  EXPECT_EQ(listed.back(), "report.html");
  EXPECT_EQ(std::count(listed.begin(), listed.end(), "manifest.json"), 0);
}

// Evidence that used up the limit leaves the summary its own room; beyond that, a note.
TEST(Finish, TheSummaryHasRoomAfterTheEvidenceUsedTheLimit) {
  const int64_t limit = 4096;
  collection c({}, limit);
  ASSERT_TRUE(c.r->b->bytes("evidence.bin", std::string(limit, 'x')));
  EXPECT_FALSE(c.r->b->bytes("more.bin", "y"));
  c.r->leads.add("high", "Look first", "Why.", "evidence.bin", "x");
  EXPECT_EQ(finish(*c.r, about), std::vector<std::string>{});
  auto entries = c.packaged();
  EXPECT_TRUE(entries.contains("leads.json"));
  EXPECT_TRUE(entries.contains("manifest.json"));

  collection full({}, limit);
  full.r->b->raiseLimit(-(limit + (80LL << 20)));  // nothing fits even after the raise
  auto notes = finish(*full.r, about);
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes.front(), "leads.json: size limit reached");
  EXPECT_EQ(notes.back(), "manifest.json: size limit reached");
}

// A huge -max on a disk whose free room cannot be read leaves the evidence no limit but the
// largest number; the summary's room on top of it must not wrap round to a negative limit.
TEST(Finish, TheSummaryIsWrittenWhenTheLimitIsTheLargestNumber) {
  collection c({}, INT64_MAX);
  ASSERT_TRUE(c.r->b->bytes("evidence.bin", "x"));
  EXPECT_EQ(finish(*c.r, about), std::vector<std::string>{});
  EXPECT_EQ(c.entryNames().back(), "manifest.json");
}

namespace {

// A run that found a little of everything, with one password in a command line, in quotes
// in an automatic start, in a lead and in a log, and an account record whose password state
// must stay readable.
void findEverything(run& r) {
  r.host.Hostname = "WS-01";
  r.admin = true;
  r.o.days = 9;
  r.steps.push_back({"Processes", "done", "1s", "2 processes", {}});
  process p;
  p.PID = 12;
  p.Name = "tool.exe";
  p.Command = "tool.exe --password hunter2";
  p.SHA256 = std::string(64, 'a');
  conn c;
  c.Proto = "tcp";
  c.Local = "10.0.0.5:50000";
  c.Remote = "203.0.113.7:443";
  account a;
  a.Name = "bob";
  a.Password = "set";
  login first, second;
  first.Time = "2024-05-01T09:00:00Z";
  second.Time = "2024-05-02T09:00:00Z";
  fileInfo f;
  f.Path = "C:\\Users\\bob\\mail.txt";
  f.Owner = "bob@example.com";
  r.publish("test", [&](recordLists& l) {
    l.procs.push_back(p);
    l.conns.push_back(c);
    l.autoruns.push_back({"run key", "HKLM\\...\\Run", "updater", R"(C:\u.exe password="hunter2")", "", ""});
    l.users.push_back(a);
    l.logins = {first, second};
    l.files.push_back(f);
  });
  r.forAI("test", "events-security.jsonl",
          R"({"line":"user=bob password=\"hunter2\""})"
          "\n");
  // Web server logs may come in UTF-16; the folder holds UTF-8.
  r.forAI("test", "iis-u_ex.log", std::string("\xFF\xFEG\0E\0T\0 \0/\0", 12));
  r.leads.add("high", "Odd tool", "Why.", "processes.jsonl", "PID 12, tool.exe --password hunter2");
}

}  // namespace

TEST(Finish, TheAIFolderFollowsTheLeadsInItsOrderWithSecretsMasked) {
  collection c;
  findEverything(*c.r);
  EXPECT_EQ(finish(*c.r, about), std::vector<std::string>{});
  EXPECT_EQ(c.entryNames(), (std::vector<std::string>{"leads.json",
                                                      "ai/READ-FIRST.md",
                                                      "ai/leads.json",
                                                      "ai/system.json",
                                                      "ai/processes.jsonl",
                                                      "ai/connections.jsonl",
                                                      "ai/autoruns.jsonl",
                                                      "ai/accounts.jsonl",
                                                      "ai/logins.jsonl",
                                                      "ai/files.jsonl",
                                                      "ai/started-programs.jsonl",
                                                      "ai/prefetch.jsonl",
                                                      "ai/amcache.jsonl",
                                                      "ai/srum-network.jsonl",
                                                      "ai/shortcuts.jsonl",
                                                      "ai/browser-visits.jsonl",
                                                      "ai/browser-downloads.jsonl",
                                                      "ai/recycle-bin.jsonl",
                                                      "ai/logs/events-security.jsonl",
                                                      "ai/logs/iis-u_ex.log",
                                                      "ai/indicators.txt",
                                                      "README.txt",
                                                      "report.html",
                                                      "manifest.json"}));
  auto e = c.packaged();

  EXPECT_TRUE(startsWith(e["ai/READ-FIRST.md"], "# Evidence from WS-01, prepared for an AI assistant\n"));
  EXPECT_EQ(e["ai/READ-FIRST.md"].find("{{HOST}}"), std::string::npos);

  // The two JSON files end without a line feed.
  EXPECT_TRUE(endsWith(e["ai/leads.json"], "]"));
  auto leads = nlohmann::json::parse(e["ai/leads.json"]);
  EXPECT_EQ(leads[0]["title"], "Odd tool");
  EXPECT_TRUE(endsWith(e["ai/system.json"], "}"));
  auto system = nlohmann::ordered_json::parse(e["ai/system.json"]);
  std::vector<std::string> keys;
  for (const auto& [key, value] : system.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"administrator", "collected_days", "host", "steps"}));
  EXPECT_EQ(system["collected_days"], 9);
  EXPECT_EQ(system["host"]["hostname"], "WS-01");

  // One password, one marker, in every file that holds it.
  EXPECT_EQ(jsonLines(e["ai/processes.jsonl"])[0]["command"], "tool.exe --password [SECRET_1]");
  EXPECT_EQ(jsonLines(e["ai/autoruns.jsonl"])[0]["command"], R"(C:\u.exe password="[SECRET_1]")");
  EXPECT_EQ(leads[0]["evidence"][0], "PID 12, tool.exe --password [SECRET_1]");
  EXPECT_EQ(e["ai/logs/events-security.jsonl"], R"({"line":"user=bob password=\"[SECRET_1]\""})"
                                                "\n");
  EXPECT_EQ(jsonLines(e["ai/accounts.jsonl"])[0]["password"], "set");
  EXPECT_EQ(jsonLines(e["ai/files.jsonl"])[0]["owner"], "[EMAIL_1]");
  // Outside the AI folder nothing is masked.
  EXPECT_NE(e["leads.json"].find("PID 12, tool.exe"), std::string::npos);

  auto logins = jsonLines(e["ai/logins.jsonl"]);
  ASSERT_EQ(logins.size(), 2u);
  EXPECT_EQ(logins[0]["time"], "2024-05-02T09:00:00Z");
  EXPECT_EQ(jsonLines(e["ai/connections.jsonl"]).size(), 1u);
  EXPECT_EQ(jsonLines(e["ai/autoruns.jsonl"])[0]["name"], "updater");

  EXPECT_EQ(e["ai/logs/iis-u_ex.log"], "GET /");
  EXPECT_EQ(e["ai/indicators.txt"], "203.0.113.7\n" + std::string(64, 'a') + "\n");
}

// A long list stops after the record that brings its text to 2800 KiB.
TEST(Finish, TheAIFolderListsStopAtTheirCap) {
  collection c;
  for (int i = 0; i < 3000; ++i) {
    process p;
    p.PID = i;
    p.Name = "p.exe";
    p.Command = std::string(1000, 'x');
    c.r->publish("test", [&](recordLists& l) { l.procs.push_back(p); });
  }
  EXPECT_EQ(finish(*c.r, about), std::vector<std::string>{});
  std::string text = c.packaged()["ai/processes.jsonl"];
  ASSERT_TRUE(endsWith(text, "\n"));
  std::string allButLast = text.substr(0, text.rfind('\n', text.size() - 2) + 1);
  EXPECT_GE(text.size(), aiLogCap);
  EXPECT_LT(allButLast.size(), aiLogCap);
  EXPECT_LT(jsonLines(text).size(), 3000u);
}

// With the web addresses the program is built with, every line stays under 80 characters.
TEST(Finish, TheReadmeNamesTheHostAndTheMakersPages) {
  collection c;
  c.r->host.Hostname = "WS-01";
  const programInfo built{program, QUILLMOR_VIEWER_URL, QUILLMOR_GUIDE_URL};
  EXPECT_EQ(finish(*c.r, built), std::vector<std::string>{});
  std::string readme = c.packaged()["README.txt"];
  EXPECT_TRUE(startsWith(readme, "EVIDENCE FROM WS-01\n======================\n"));
  EXPECT_NE(readme.find(": " QUILLMOR_VIEWER_URL "\n"), std::string::npos);
  EXPECT_NE(readme.find(": " QUILLMOR_GUIDE_URL "\n"), std::string::npos);
  EXPECT_NE(readme.find("THEY MAY BE MALWARE."), std::string::npos);
  EXPECT_NE(readme.find("ai/READ-FIRST.md"), std::string::npos);
  // Measured as written: the list's indentation counts as much as its words.
  for (size_t start = 0; start < readme.size();) {
    size_t end = std::min(readme.find('\n', start), readme.size());
    std::string line = readme.substr(start, end - start);
    EXPECT_LT(codePoints(line), 80u) << line;
    start = end + 1;
  }
}

// When the package can no longer be written, every summary file fails and each says so, in
// the order they are written.
TEST(Finish, ABrokenPackageNamesEveryFileInOrder) {
  collection c;
  findEverything(*c.r);
  // The package file goes away under the bundle: the next write that reaches the disk
  // fails, as on a disk that was pulled out, and the bundle stays broken. Deflating runs
  // ahead of the disk by a few pieces of 1 MiB, so 8 MiB surely reach it during this call.
  ASSERT_TRUE(c.r->b->abandon());
  std::string noise(8 << 20, '\0');
  std::mt19937 random(7);
  for (char& ch : noise) ch = static_cast<char>(random());
  auto lost = c.r->b->bytes("noise.bin", noise);
  ASSERT_FALSE(lost);
  const std::string why = lost.error().text();

  std::vector<std::string> expected;
  for (const char* prefix : {"leads.json",
                             "ai",
                             "leads.json",
                             "system.json",
                             "processes.jsonl",
                             "connections.jsonl",
                             "autoruns.jsonl",
                             "accounts.jsonl",
                             "logins.jsonl",
                             "files.jsonl",
                             "started-programs.jsonl",
                             "prefetch.jsonl",
                             "amcache.jsonl",
                             "srum-network.jsonl",
                             "shortcuts.jsonl",
                             "browser-visits.jsonl",
                             "browser-downloads.jsonl",
                             "recycle-bin.jsonl",
                             "events-security.jsonl",
                             "iis-u_ex.log",
                             "indicators",
                             "README.txt",
                             "report.html",
                             "manifest.json"})
    expected.push_back(std::string(prefix) + ": " + why);
  EXPECT_EQ(finish(*c.r, about), expected);
}

// A step the scheduler left behind may wake up while the summary is written. What it publishes
// then must neither reach the package nor move a list under the report's feet: a list grown
// while the report walks it is a crash that loses the whole collection.
TEST(Finish, AStepLeftBehindPublishesWhileTheSummaryIsWritten) {
  using namespace std::chrono_literals;
  collection c;
  std::atomic<bool> release = false, ended = false;
  std::atomic<int> dropped = 0;
  constexpr int latePublishes = 20000;
  auto inTime = [](step& s) {
    process p;
    p.PID = 4;
    p.Name = "System";
    s.r.publish(s.name, [&](recordLists& l) { l.procs.push_back(p); });
  };
  auto stuck = [&](step& s) {
    while (!release) std::this_thread::sleep_for(1ms);
    for (int i = 0; i < latePublishes; ++i) {
      process p;
      p.PID = 1000 + i;
      p.Name = "late.exe";
      if (!s.r.publish(s.name, [&](recordLists& l) {
            l.procs.push_back(p);
            l.files.push_back({.Path = "C:\\late.exe"});
            l.logins.push_back({.Time = "2024-05-01T09:00:00Z"});
          }))
        ++dropped;
      s.r.forAI(s.name, "late.log", "late\n");
    }
    ended = true;
  };
  FILE* progress = std::tmpfile();
  ASSERT_NE(progress, nullptr);
  runSteps(c.r, {{"Processes", 5s, inTime}, {"Stuck", 10ms, stuck}}, {10ms, progress});
  std::fclose(progress);
  ASSERT_EQ(c.r->steps.size(), 2u);
  EXPECT_NE(c.r->steps[1].Trouble.back().find("left behind"), std::string::npos);

  release = true;
  std::vector<std::string> notes = finish(*c.r, about);
  while (!ended) std::this_thread::sleep_for(1ms);

  EXPECT_EQ(notes, std::vector<std::string>{});
  EXPECT_EQ(dropped, latePublishes);
  EXPECT_EQ(c.r->lateNotes(),
            std::vector<std::string>{"Stuck ended after its time; its records were left out"});
  auto entries = c.packaged();
  EXPECT_EQ(entries["ai/processes.jsonl"].find("late.exe"), std::string::npos);
  EXPECT_NE(entries["ai/processes.jsonl"].find("System"), std::string::npos);
  EXPECT_EQ(entries.count("ai/logs/late.log"), 0u);
  EXPECT_EQ(entries["ai/files.jsonl"], "");
}
