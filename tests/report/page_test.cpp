#include "report/page.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "collect/primitives.h"
#include "engine/run.h"
#include "report/htmlscan.h"

using namespace std::chrono;

namespace {

const system_clock::time_point began = sys_days{2024y / May / 1} + 9h + 30min;
const system_clock::time_point ended = began + 4min + 12s;

// Texts an attacker controls on the examined machine, placed where collected text goes.
// Each must come out as exactly this text and add no element.
const std::vector<std::string> hostile = {
    R"(C:\Users\Public\<img src=x onerror=alert(1)>.exe)",
    R"("C:\ProgramData\upd.exe" --x="><script>alert(2)</script>)",
    R"(javascript:alert(document.domain)//)",
    R"(cmd.exe /c echo </style><style>body{display:none}</style>)",
    R"(&lt;b&gt;not bold&lt;/b&gt;)",
    R"(<svg/onload=alert(7)>)",
    R"(<iframe src="https://evil.example/"></iframe>)",
    R"(x' onmouseover='alert(8))",
};

hostInfo machine() {
  hostInfo h;
  h.Hostname = "WS-01";
  h.Version = "10 Pro 22H2 (build 19045.3803)";
  h.Kernel = "10.0.19045.3803";
  h.Booted = "2024-04-28T07:02:11Z";
  h.LocalTime = "2024-05-01T11:34:12+02:00";
  h.UTC = "2024-05-01T09:34:12Z";
  h.Zone = "W. Europe Standard Time (UTC+2)";
  h.Addresses = std::vector<std::string>{"10.0.0.5", "fe80::5"};
  return h;
}

std::shared_ptr<run> emptyRun(options o = {}) {
  auto r = std::make_shared<run>(o, began);
  r->host = machine();
  r->admin = true;
  return r;
}

// A run such as a suspect machine gives, with the hostile texts among its records.
std::shared_ptr<run> suspectRun(leadList& leads) {
  options o;
  o.caseName = "Case 7";
  o.days = 14;
  auto r = emptyRun(o);
  r->admin = false;
  leads.add("high", "Program started from a public folder",
            "Programs rarely run from there; malware often does.", "processes.jsonl",
            "PID 4120, " + hostile[0]);
  leads.add("high", "Automatic start of a script host", "Scripts started at login survive a restart.",
            "autoruns.jsonl", hostile[1]);
  leads.add("medium", "Connection to a public address", "Look the address up.", "connections.jsonl",
            "evil.exe to 93.184.216.34:443, PID 2000");
  for (int i = 1; i <= 8; ++i)
    leads.add("medium", "Failed logins", "Many failed logins can be a password guess.",
              "events-security.jsonl",
              "2024-04-30T22:1" + std::to_string(i) + ":00Z, user admin from 203.0.113.7");
  leads.add("low", "Remote desktop is on", "Often wanted; also a way in.", "system.json", hostile[2]);
  r->publish("test", [&](recordLists& l) {
    l.conns = {
        {"tcp", "0.0.0.0:445", "", "listening", 4, "System"},
        {"tcp6", "[::]:3389", "", "listening", 1100, "svchost.exe"},
        {"udp", "0.0.0.0:5353", "", "", 0, ""},
        {"tcp", "10.0.0.5:50101", "93.184.216.34:443", "established", 4120, "upd.exe"},
    };
    l.autoruns = {
        {"run key", R"(HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Run)", "Updater", hostile[1], "",
         "2024-04-30T22:14:05Z"},
        {"service", R"(HKLM\SYSTEM\CurrentControlSet\Services\Spooler)", "Spooler",
         R"(C:\Windows\System32\spoolsv.exe)", "", "2023-11-02T08:00:00Z"},
        {"scheduled task", R"(tasks\Microsoft\Windows\Defrag\ScheduledDefrag)", "ScheduledDefrag",
         R"(%windir%\system32\defrag.exe -c -h -o -$)", "", "2023-10-01T10:00:00Z"},
    };
    l.users = {
        {"Administrator", "S-1-5-21-1-2-3-500", "", {"Administrators"}, "account is off", "", ""},
        {"anna",
         "S-1-5-21-1-2-3-1001",
         R"(C:\Users\anna)",
         {"Administrators", "Users"},
         "set",
         "2024-02-11",
         "last login 2024-05-01T07:12:00Z"},
        {hostile[5], "S-1-5-21-1-2-3-1002", "", {"Users"}, "not required", "", hostile[4]},
    };
    l.logins = {
        {"2024-04-30T22:20:11Z", "login", R"(WS-01\anna)", "203.0.113.7", "type 10", ""},
        {"2024-05-01T06:00:00Z", "restart", "", "", "", ""},
        {"2024-05-01T07:12:00Z", "login", R"(WS-01\anna)", hostile[2], "type 2", ""},
    };
    l.files = {
        {hostile[0], 73728, "-rw-rw-rw-", R"(WS-01\anna)", "2024-04-30T22:13:50Z", "", "",
         std::string(64, 'a'), "hidden"},
        {R"(C:\Users\anna\AppData\Roaming\upd.ps1)", 912, "-rw-rw-rw-", R"(WS-01\anna)",
         "2024-04-30T22:14:01Z", "2024-04-30T22:14:02Z", "", std::string(64, 'b'), ""},
    };
    l.procs = {
        {4, 0, "System", "", "", false, "", "2024-04-28T07:02:11Z", ""},
        {812, 4, "svchost.exe", R"(NT AUTHORITY\SYSTEM)", R"(C:\Windows\System32\svchost.exe)", false,
         R"(C:\Windows\system32\svchost.exe -k DcomLaunch -p)", "2024-04-28T07:02:15Z", ""},
        {4120, 812, "upd.exe", R"(WS-01\anna)", hostile[0], true, hostile[3], "2024-04-30T22:14:06Z", ""},
    };
  });
  r->steps = {
      {"Processes", "done", "1.25s", "3 processes", {}},
      {"Network connections", "done", "0.4s", "3 listening, 1 to the internet", {}},
      {"Event logs",
       "partly",
       "4m0s",
       "2 logs",
       {"stopped after 4m0s, what was found until then is kept", hostile[6]}},
      {"Registry hives", "skipped", "", "", {}},
  };
  return r;
}

// The page reads the lists as the report does, once the steps can no longer change them.
std::string render(run& r, const std::vector<lead>& leads = {}, const std::vector<item>& manifest = {}) {
  r.closeRecords();
  auto html = page(r, leads, manifest, ended);
  EXPECT_TRUE(html.has_value());
  return html.value_or("");
}

// The markup between <section id="..."> and its end.
std::string section(const std::string& html, const std::string& id) {
  size_t at = html.find("<section id=\"" + id + "\">");
  if (at == std::string::npos) return "";
  size_t end = html.find("</section>", at);
  return html.substr(at, end - at);
}

// The cell texts of the n-th table of some markup, one list per body row.
std::vector<std::vector<std::string>> tableRows(const std::string& html, size_t n = 0) {
  size_t at = 0;
  for (size_t i = 0; i <= n; ++i) {
    at = html.find("<tbody>", at);
    if (at == std::string::npos) return {};
    at += 7;
  }
  std::string body = html.substr(at, html.find("</tbody>", at) - at);
  std::vector<std::vector<std::string>> rows;
  for (size_t tr = body.find("<tr>"); tr != std::string::npos; tr = body.find("<tr>", tr + 1)) {
    std::vector<std::string> cells;
    size_t rowEnd = body.find("</tr>", tr);
    for (size_t td = body.find("<td", tr); td < rowEnd; td = body.find("<td", td + 1)) {
      size_t open = body.find('>', td) + 1;
      cells.push_back(pageText(body.substr(open, body.find("</td>", open) - open)));
    }
    rows.push_back(cells);
  }
  return rows;
}

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(Page, HeadPolicyAndSectionsInOrder) {
  leadList leads;
  auto r = suspectRun(leads);
  std::string html = render(*r, leads.sorted());
  EXPECT_TRUE(html.starts_with("<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"));
  EXPECT_NE(html.find("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                      "style-src 'unsafe-inline'\">"),
            std::string::npos);
  EXPECT_NE(html.find("<title>WS-01, evidence report</title>"), std::string::npos);
  EXPECT_EQ(count(html, "<style>"), 1u);

  auto tags = scanTags(html);
  ASSERT_TRUE(tags.has_value()) << tags.error();
  std::vector<std::string> ids, links, headings;
  for (size_t i = 0; i < tags->size(); ++i) {
    const tag& t = (*tags)[i];
    if (t.name == "section") ids.push_back(t.attrs.at("id"));
    if (t.name == "a" && t.attrs.at("href").starts_with("#")) links.push_back(t.attrs.at("href"));
  }
  std::string text = pageText(html);
  for (const char* h :
       {"Look at these first", "Open ports and connections", "Automatic starts", "Accounts and logins",
        "Programs and scripts that changed in the last 14 days", "Processes", "What was collected"})
    headings.push_back(h);
  EXPECT_EQ(ids,
            (std::vector<std::string>{"leads", "ran", "net", "auto", "users", "files", "procs", "steps"}));
  EXPECT_EQ(links, (std::vector<std::string>{"#leads", "#ran", "#net", "#auto", "#users", "#files", "#procs",
                                             "#steps"}));
  size_t last = 0;
  for (const std::string& h : headings) {
    size_t at = html.find("<h2>" + h + "</h2>");
    EXPECT_NE(at, std::string::npos) << h;
    EXPECT_GT(at, last) << h;
    last = at;
  }
  EXPECT_NE(text.find("Look at these first Programs that ran Network Automatic starts Accounts and logins "
                      "Recent programs Processes "
                      "What was collected"),
            std::string::npos)
      << "the navigation labels";
  EXPECT_NE(text.find("Made by quillmor-collect 1.0.2."), std::string::npos);
  EXPECT_TRUE(html.ends_with("</footer>\n</main>\n</body>\n</html>\n"));
}

TEST(Page, OpeningSentenceFactsAndTheWarningWithoutAdministratorRights) {
  struct {
    const char* what;
    std::string caseName;
    bool admin;
    std::string kernel, booted;
    std::optional<std::vector<std::string>> addresses;
    std::string sentence;
    std::vector<std::string> facts;
  } cases[] = {
      {"no case, administrator",
       "",
       true,
       "10.0.19045.3803",
       "2024-04-28T07:02:11Z",
       std::vector<std::string>{"10.0.0.5", "fe80::5"},
       "Evidence report, collected 2024-05-01 09:30:00 UTC in 4m12s.",
       {"System", "Windows 10 Pro 22H2 (build 19045.3803) (amd64)", "Kernel", "10.0.19045.3803",
        "Running since", "2024-04-28 07:02:11 UTC", "Clock of the machine",
        "2024-05-01T11:34:12+02:00, W. Europe Standard Time (UTC+2)", "Addresses", "10.0.0.5, fe80::5"}},
      {"a case, no kernel, no boot time, no addresses",
       "Case 7",
       false,
       "",
       "",
       std::nullopt,
       "Evidence report for case Case 7, collected 2024-05-01 09:30:00 UTC in 4m12s.",
       {"System", "Windows 10 Pro 22H2 (build 19045.3803) (amd64)", "Running since", "not known",
        "Clock of the machine", "2024-05-01T11:34:12+02:00, W. Europe Standard Time (UTC+2)", "Addresses",
        "none found"}},
  };
  const std::string warning =
      "The collector ran without administrator rights. Logs, other users and most processes are missing, so "
      "an "
      "empty list here proves nothing.";
  for (const auto& c : cases) {
    options o;
    o.caseName = c.caseName;
    auto r = emptyRun(o);
    r->admin = c.admin;
    r->host.Kernel = c.kernel;
    r->host.Booted = c.booted;
    r->host.Addresses = c.addresses;
    std::string html = render(*r);
    std::string text = pageText(html);
    EXPECT_NE(html.find("<p class=\"lede\">" + c.sentence + "</p>"), std::string::npos) << c.what;
    size_t from = html.find("<dl class=\"facts\">"), to = html.find("</dl>");
    ASSERT_NE(from, std::string::npos) << c.what;
    std::vector<std::string> facts;
    std::string list = html.substr(from, to - from);
    for (size_t at = list.find("<d"); at != std::string::npos; at = list.find("<d", at + 1)) {
      size_t open = list.find('>', at) + 1;
      facts.push_back(pageText(list.substr(open, list.find("</d", open) - open)));
    }
    facts.erase(facts.begin());  // the <dl> itself
    EXPECT_EQ(facts, c.facts) << c.what;
    EXPECT_EQ(text.find(warning) != std::string::npos, !c.admin) << c.what;
  }
}

TEST(Page, LeadsAreCountedLabelledAndLongEvidenceIsFolded) {
  leadList list;
  for (int i = 0; i < 6; ++i) list.add("high", "Six lines", "why six", "six.txt", "six " + std::to_string(i));
  for (int i = 0; i < 7; ++i)
    list.add("medium", "Seven lines", "why seven", "seven.txt", "seven " + std::to_string(i));
  list.add("low", "One line", "why one", "one.txt", "one");
  list.add("critical", "Odd level", "why odd", "odd.txt", "odd");
  auto r = emptyRun();
  std::string html = render(*r, list.sorted());
  std::string leads = section(html, "leads");
  EXPECT_NE(
      leads.find("<p class=\"counts\"><b class=\"high\">1</b> important, <b class=\"medium\">1</b> worth a "
                 "check, <b class=\"low\">1</b> for context.</p>"),
      std::string::npos);
  EXPECT_EQ(leads.find("None of the rules found anything."), std::string::npos);

  auto tags = scanTags(leads);
  ASSERT_TRUE(tags.has_value());
  std::vector<std::string> classes;
  for (const tag& t : *tags)
    if (t.name == "div" && t.attrs.contains("class") && t.attrs.at("class").starts_with("lead "))
      classes.push_back(t.attrs.at("class"));
  EXPECT_EQ(classes, (std::vector<std::string>{"lead high", "lead medium", "lead low", "lead critical"}));
  EXPECT_EQ(count(leads, "<div class=\"label\">Important</div>"), 1u);
  EXPECT_EQ(count(leads, "<div class=\"label\">Check</div>"), 1u);
  EXPECT_EQ(count(leads, "<div class=\"label\">Context</div>"), 2u);

  // Six lines stay open; the seventh folds the list under a count.
  EXPECT_EQ(count(leads, "<details>"), 1u);
  EXPECT_NE(
      leads.find("<details><summary>7 entries</summary>\n<ul class=\"evidence\">\n<li><code>seven 0</code>"),
      std::string::npos);
  EXPECT_NE(
      leads.find("<h3>Six lines</h3>\n<p class=\"why\">why six</p>\n<ul class=\"evidence\">\n<li><code>six "
                 "0</code></li>"),
      std::string::npos);
  EXPECT_NE(leads.find("<p class=\"from\">In six.txt</p>"), std::string::npos);

  std::string none = section(render(*r), "leads");
  EXPECT_NE(none.find("<b class=\"high\">0</b> important"), std::string::npos);
  EXPECT_NE(none.find("<p>None of the rules found anything.</p>"), std::string::npos);
}

TEST(Page, TablesShowTheSelectedRowsWithTheirCells) {
  leadList leads;
  auto r = suspectRun(leads);
  r->publish("test", [](recordLists& l) {
    l.conns.push_back({"udp", "127.0.0.1:1900", "", "", 1200, "svchost.exe"});
    l.conns.push_back({"tcp", "10.0.0.5:50100", "10.0.0.9:445", "established", 4, "System"});
    l.autoruns.push_back({"service", "HKLM\\Services", "NoCommand", "", "", "2025-01-01T00:00:00Z"});
  });
  std::string html = render(*r);

  std::string net = section(html, "net");
  EXPECT_EQ(tableRows(net, 0),
            (std::vector<std::vector<std::string>>{{"tcp", "0.0.0.0:445", "System", "4"},
                                                   {"tcp6", "[::]:3389", "svchost.exe", "1100"},
                                                   {"udp", "0.0.0.0:5353", "", ""}}));
  EXPECT_EQ(tableRows(net, 1), (std::vector<std::vector<std::string>>{{"93.184.216.34:443", "10.0.0.5:50101",
                                                                       "established", "upd.exe", "4120"}}));

  std::string autos = section(html, "auto");
  EXPECT_NE(autos.find("<p>Newest first. 3 in total, all of them in autoruns.jsonl.</p>"), std::string::npos);
  auto starts = tableRows(autos);
  ASSERT_EQ(starts.size(), 3u);
  EXPECT_EQ(starts[0], (std::vector<std::string>{"2024-04-30 22:14:05", "run key",
                                                 R"(HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Run)"
                                                 "Updater",
                                                 hostile[1]}));
  EXPECT_EQ(starts[2][1], "scheduled task");

  std::string users = section(html, "users");
  EXPECT_EQ(
      tableRows(users, 0)[1],
      (std::vector<std::string>{"anna", "S-1-5-21-1-2-3-1001", "Administrators, Users", R"(C:\Users\anna)",
                                "set", "2024-02-11", "last login 2024-05-01T07:12:00Z"}));
  EXPECT_NE(users.find("<p>Last logins and restarts.</p>"), std::string::npos);
  EXPECT_EQ(tableRows(users, 1),
            (std::vector<std::vector<std::string>>{
                {"2024-05-01 07:12:00", "login, type 2", R"(WS-01\anna)", hostile[2]},
                {"2024-05-01 06:00:00", "restart", "", ""},
                {"2024-04-30 22:20:11", "login, type 10", R"(WS-01\anna)", "203.0.113.7"}}));

  std::string files = section(html, "files");
  EXPECT_NE(files.find("<p>Newest first. 2 in total. All changed files are in files-recent.jsonl.</p>"),
            std::string::npos);
  EXPECT_EQ(tableRows(files),
            (std::vector<std::vector<std::string>>{
                {"2024-04-30 22:14:02", R"(C:\Users\anna\AppData\Roaming\upd.ps1)", R"(WS-01\anna)",
                 std::string(64, 'b')},
                {"2024-04-30 22:13:50", hostile[0] + " [hidden]", R"(WS-01\anna)", std::string(64, 'a')}}));
  EXPECT_NE(files.find(" <b>[hidden]</b>"), std::string::npos);

  std::string procs = section(html, "procs");
  auto rows = tableRows(procs);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"4", "0", "", "2024-04-28 07:02:11", "System"}));
  EXPECT_EQ(rows[2], (std::vector<std::string>{"4120", "812", R"(WS-01\anna)", "2024-04-30 22:14:06",
                                               hostile[0] + " (file deleted)" + hostile[3]}));
  EXPECT_NE(procs.find(" <b>(file deleted)</b><br><code>"), std::string::npos);
  EXPECT_EQ(procs.find("The rest is in processes.jsonl."), std::string::npos);

  std::string steps = section(html, "steps");
  EXPECT_NE(steps.find("<p>0 files. Each one is in manifest.json with its source and SHA-256.</p>"),
            std::string::npos);
  auto done = tableRows(steps);
  ASSERT_EQ(done.size(), 4u);
  EXPECT_EQ(done[0], (std::vector<std::string>{"Processes", "done", "1.25s", "3 processes", ""}));
  EXPECT_EQ(done[2][4], "2 notesstopped after 4m0s, what was found until then is kept" + hostile[6]);
  EXPECT_EQ(done[3], (std::vector<std::string>{"Registry hives", "skipped", "", "", ""}));
  EXPECT_EQ(count(steps, "<details>"), 1u);
  EXPECT_EQ(steps.find("Files that are not complete."), std::string::npos);
}

TEST(Page, EmptyListsSayNoneAndLongListsAreCapped) {
  auto r = emptyRun();
  std::string html = render(*r);
  EXPECT_EQ(tableRows(section(html, "net"), 1), (std::vector<std::vector<std::string>>{{"None"}}));
  EXPECT_NE(html.find("<td class=\"none\" colspan=\"5\">None</td>"), std::string::npos);
  EXPECT_EQ(section(html, "users").find("Last logins"), std::string::npos);

  struct {
    size_t procs, starts, files;
    size_t procRows, startRows, fileRows;
    bool rest;
  } cases[] = {
      {400, 200, 200, 400, 200, 200, false},
      {450, 250, 230, 400, 200, 200, true},
  };
  for (const auto& c : cases) {
    auto big = emptyRun();
    big->publish("test", [&](recordLists& l) {
      for (size_t i = 0; i < c.procs; ++i) l.procs.push_back({static_cast<int64_t>(i + 8), 4, "p.exe"});
      for (size_t i = 0; i < c.starts; ++i)
        l.autoruns.push_back({"run key", "HKLM\\Run", "n", "x.exe", "", ""});
      for (size_t i = 0; i < c.files; ++i) {
        fileInfo f;
        f.Path = "f" + std::to_string(i);
        f.SHA256 = "00";
        l.files.push_back(f);
      }
    });
    std::string page = render(*big);
    EXPECT_EQ(tableRows(section(page, "procs")).size(), c.procRows) << c.procs;
    EXPECT_EQ(section(page, "procs").find("<p>The rest is in processes.jsonl.</p>") != std::string::npos,
              c.rest);
    EXPECT_EQ(tableRows(section(page, "auto")).size(), c.startRows) << c.starts;
    EXPECT_NE(page.find("Newest first. " + std::to_string(c.starts) + " in total,"), std::string::npos);
    EXPECT_EQ(tableRows(section(page, "files")).size(), c.fileRows) << c.files;
    EXPECT_NE(page.find("Newest first. " + std::to_string(c.files) + " in total."), std::string::npos);
  }
}

TEST(Page, FilesThatAreNotCompleteAtMost100) {
  auto r = emptyRun();
  std::vector<item> manifest;
  for (int i = 0; i < 160; ++i)
    manifest.push_back({strf("f%d", i), "", 1, "", "", i % 16 == 0 || i >= 50 ? "size limit reached" : ""});
  std::string steps = section(render(*r, {}, manifest), "steps");
  EXPECT_NE(steps.find("<p>160 files. Each one"), std::string::npos);
  EXPECT_NE(steps.find("<p>Files that are not complete.</p>"), std::string::npos);
  auto cut = tableRows(steps, 1);
  ASSERT_EQ(cut.size(), 100u);
  EXPECT_EQ(cut[0], (std::vector<std::string>{"f0", "size limit reached"}));
  EXPECT_EQ(cut[4], (std::vector<std::string>{"f50", "size limit reached"}));
  EXPECT_EQ(cut[99][0], "f145");
}

// Without a manifest given, the page counts what the run's package holds so far.
TEST(Page, TheManifestComesFromTheRunsPackage) {
  collection c;
  ASSERT_TRUE(c.r->b->bytes("processes.jsonl", "{}\n"));
  ASSERT_TRUE(c.r->b->bytes("leads.json", "[]\n"));
  c.r->closeRecords();
  auto html = page(*c.r, {});
  ASSERT_TRUE(html.has_value());
  EXPECT_NE(html->find("<p>2 files. Each one is in manifest.json"), std::string::npos);
}

// Every tag and attribute of the page is one the page itself writes, whatever the records
// hold. With QUILLMOR_REPORT_SAMPLE set, the page and the texts that must show as text are
// written for scripts/report-browser, which checks the same in a real browser.
TEST(PageHostile, CollectedTextStaysText) {
  leadList leads;
  auto r = suspectRun(leads);
  r->host.Hostname = "WS-01" + hostile[1];
  leads.add("high\" onclick=\"alert(5)", hostile[4], hostile[5], hostile[6], hostile[7]);
  std::string html = render(*r, leads.sorted());
  std::string text;
  auto tags = scanTags(html, &text);
  ASSERT_TRUE(tags.has_value()) << tags.error();

  const std::set<std::string> names = {"!doctype", "html",    "head", "meta", "title", "style", "body",
                                       "main",     "h1",      "p",    "dl",   "dt",    "dd",    "nav",
                                       "a",        "section", "h2",   "b",    "div",   "h3",    "details",
                                       "summary",  "ul",      "li",   "code", "table", "thead", "tbody",
                                       "tr",       "th",      "td",   "br",   "span",  "footer"};
  const std::set<std::string> attributes = {"html", "lang", "charset", "http-equiv", "content",
                                            "name", "href", "class",   "id",         "colspan"};
  for (const tag& t : *tags) {
    std::string name = t.name.starts_with("/") ? t.name.substr(1) : t.name;
    EXPECT_TRUE(names.contains(name)) << t.name;
    for (const auto& [key, value] : t.attrs) {
      EXPECT_TRUE(attributes.contains(key)) << t.name << " " << key;
      if (key == "href") {
        EXPECT_TRUE(value.starts_with("#") || value.starts_with("https://")) << value;
      }
    }
  }
  for (const std::string& h : hostile) EXPECT_NE(text.find(h), std::string::npos) << h;
  EXPECT_NE(html.find("<title>WS-01&quot;C:\\ProgramData"), std::string::npos);

  if (const char* sample = std::getenv("QUILLMOR_REPORT_SAMPLE")) {
    std::ofstream(sample, std::ios::binary) << html;
    std::ofstream(std::string(sample) + ".texts.json") << nlohmann::json(hostile).dump(1) << "\n";
  }
}
