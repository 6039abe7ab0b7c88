#include "report/page.h"

#include <exception>
#include <initializer_list>
#include <string_view>

#include "base/stamp.h"
#include "base/text.h"
#include "engine/run.h"
#include "report/html.h"
#include "report/pagerows.h"
#include "win/paths.h"

namespace {

// The policy forbids every kind of resource and every script, also one that a collected
// text might smuggle in; only the inline style sheet below is allowed.
constexpr markup head = R"(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'">
<meta name="viewport" content="width=device-width, initial-scale=1">
)";

constexpr markup style = R"(<style>
:root {
  color-scheme: light dark;
  --text: #18181b; --second: #52525b; --soft: #71717a; --line: #e4e4e7; --bg: #fff;
  --high: #b91c1c; --medium: #b45309; --low: #71717a;
}
@media (prefers-color-scheme: dark) {
  :root {
    --text: #f4f4f5; --second: #a8a8b3; --soft: #8b8b94; --line: #27272a; --bg: #0b0b0d;
    --high: #f87171; --medium: #f0b04a; --low: #8b8b94;
  }
}
* { box-sizing: border-box; }
html, body { background: var(--bg); }
body {
  margin: 0; color: var(--text);
  font: 15px/1.55 system-ui, -apple-system, "Segoe UI", Roboto, "Helvetica Neue", Arial, sans-serif;
}
main { max-width: 1180px; margin: 0 auto; padding: 48px 28px 96px; }
h1 { font-size: 30px; line-height: 1.2; margin: 0 0 8px; overflow-wrap: anywhere; }
h2 { font-size: 20px; line-height: 1.3; margin: 56px 0 12px; }
h3 { font-size: 15px; line-height: 1.4; margin: 0 0 4px; overflow-wrap: anywhere; }
p { margin: 0 0 10px; }
a { color: inherit; }
.lede { color: var(--second); }
.soft { color: var(--soft); }
.facts { display: grid; grid-template-columns: max-content 1fr; gap: 4px 24px; margin: 24px 0; }
.facts dt { color: var(--soft); }
.facts dd { margin: 0; overflow-wrap: anywhere; }
.warning { border-left: 3px solid var(--medium); padding: 8px 14px; margin: 24px 0; }
nav {
  display: flex; flex-wrap: wrap; gap: 4px 20px; margin-top: 32px; padding: 10px 0;
  border-top: 1px solid var(--line); border-bottom: 1px solid var(--line);
}
nav a { color: var(--second); text-decoration: none; }
nav a:hover { color: var(--text); text-decoration: underline; }
.counts { font-size: 17px; }
.counts b.high { color: var(--high); }
.counts b.medium { color: var(--medium); }
.counts b.low { color: var(--low); }
.lead { display: grid; grid-template-columns: 84px 1fr; gap: 0 16px; padding: 14px 0; border-top: 1px solid var(--line); }
.lead:last-of-type { border-bottom: 1px solid var(--line); }
.label { font-size: 13px; font-weight: 600; line-height: 1.6; color: var(--low); }
.lead.high .label { color: var(--high); }
.lead.medium .label { color: var(--medium); }
.why { color: var(--second); }
.evidence { list-style: none; margin: 6px 0 8px; padding: 0; }
.evidence li { margin: 3px 0; }
.from { color: var(--soft); font-size: 13.5px; margin: 0; }
summary { cursor: pointer; color: var(--second); }
.scroll { overflow-x: auto; margin: 10px 0 20px; }
table { width: 100%; border-collapse: collapse; font-size: 13.5px; }
.scroll table { min-width: 720px; }
th {
  text-align: left; font-weight: 600; color: var(--soft); white-space: nowrap;
  padding: 6px 14px 6px 0; border-bottom: 1px solid var(--line);
}
td { padding: 6px 14px 6px 0; border-bottom: 1px solid var(--line); vertical-align: top; overflow-wrap: anywhere; }
td.none { color: var(--soft); }
td.when { white-space: nowrap; }
td ul { margin: 4px 0 0; padding-left: 18px; }
code { font: 12.5px/1.5 ui-monospace, SFMono-Regular, Menlo, Consolas, "Liberation Mono", monospace; overflow-wrap: anywhere; }
footer { margin-top: 72px; padding-top: 12px; border-top: 1px solid var(--line); color: var(--soft); font-size: 13.5px; }
@media (max-width: 640px) {
  .lead { grid-template-columns: 1fr; }
  .facts { grid-template-columns: 1fr; gap: 0; }
  .facts dd { margin-bottom: 6px; }
}
@media print {
  main { max-width: none; padding: 0; }
  h2 { break-after: avoid; page-break-after: avoid; }
  .lead { break-inside: avoid; page-break-inside: avoid; }
  .scroll { overflow: visible; }
  .scroll table { min-width: 0; }
}
</style>
</head>
<body>
<main>
)";

constexpr markup noAdmin =
    "<p class=\"warning\">The collector ran without administrator rights. Logs, other users and most "
    "processes are missing, so an empty list here proves nothing.</p>\n";

constexpr markup navigation =
    R"(<nav><a href="#leads">Look at these first</a> <a href="#ran">Programs that ran</a> <a href="#net">Network</a> <a href="#auto">Automatic starts</a> <a href="#users">Accounts and logins</a> <a href="#files">Recent programs</a> <a href="#procs">Processes</a> <a href="#steps">What was collected</a></nav>
)";

std::string number(int64_t n) { return std::to_string(n); }

std::string pid(int64_t n) { return n == 0 ? std::string() : number(n); }

std::string joined(const std::vector<std::string>& parts, std::string_view between) {
  std::string out;
  for (const std::string& p : parts) {
    if (p.empty()) continue;
    if (!out.empty()) out += between;
    out += p;
  }
  return out;
}

// Tables start with their fixed header; one without rows says so, so that an empty table
// is not mistaken for a page that was cut off.
class table {
 public:
  table(htmlWriter& w, std::initializer_list<markup> heads) : w(w), columns(heads.size()) {
    w.raw("<div class=\"scroll\"><table>\n<thead><tr>");
    for (markup h : heads) w.raw("<th>").raw(h).raw("</th>");
    w.raw("</tr></thead>\n<tbody>\n");
  }
  table(const table&) = delete;
  table& operator=(const table&) = delete;

  table& row() {
    if (rows++ > 0) w.raw("</tr>\n");
    w.raw("<tr>");
    return *this;
  }
  table& cell(std::string_view value) {
    w.element("td", value);
    return *this;
  }
  // Times stay on one line, so that a column of them reads down evenly.
  table& when(std::string_view value) {
    w.element("td", day(value), {{"class", "when"}});
    return *this;
  }
  table& code(std::string_view value) {
    w.raw("<td>");
    if (!value.empty()) w.element("code", value);
    w.raw("</td>");
    return *this;
  }
  void done() {
    if (rows > 0) {
      w.raw("</tr>\n");
    } else {
      w.open("tr").open("td", {{"class", "none"}, {"colspan", std::to_string(columns)}}).text("None");
      w.raw("</td></tr>\n");
    }
    w.raw("</tbody></table></div>\n");
  }

 private:
  htmlWriter& w;
  size_t columns;
  size_t rows = 0;
};

void heading(htmlWriter& w, markup id, markup title) {
  w.raw("\n<section id=\"").raw(id).raw("\">\n<h2>").raw(title).raw("</h2>\n");
}

void sectionEnd(htmlWriter& w) { w.raw("</section>\n"); }

void fact(htmlWriter& w, markup name, std::string_view value) {
  w.raw("<dt>").raw(name).raw("</dt><dd>").text(value).raw("</dd>\n");
}

void opening(htmlWriter& w, const run& r, std::chrono::system_clock::time_point now) {
  const hostInfo& h = r.host;
  w.raw(head);
  w.element("title", h.Hostname + ", evidence report").raw("\n").raw(style);
  w.element("h1", h.Hostname).raw("\n");

  std::string sentence = "Evidence report";
  if (!r.o.caseName.empty()) sentence += " for case " + r.o.caseName;
  sentence += ", collected " + day(stamp(r.start)) + " UTC in " +
              durationText(now - r.start, std::chrono::seconds(1)) + ".";
  w.element("p", sentence, {{"class", "lede"}}).raw("\n");

  w.raw("<dl class=\"facts\">\n");
  std::string system = joined({h.OS, h.Version}, " ");
  if (!h.Arch.empty()) system += " (" + h.Arch + ")";
  fact(w, "System", system);
  if (!h.Kernel.empty()) fact(w, "Kernel", cut(h.Kernel));
  fact(w, "Running since", h.Booted.empty() ? "not known" : day(h.Booted) + " UTC");
  fact(w, "Clock of the machine", joined({h.LocalTime, h.Zone}, ", "));
  std::string addresses = h.Addresses ? joined(*h.Addresses, ", ") : "";
  fact(w, "Addresses", addresses.empty() ? "none found" : addresses);
  w.raw("</dl>\n");

  if (!r.admin) w.raw(noAdmin);
  w.raw(navigation);
}

void leads(htmlWriter& w, const std::vector<lead>& sorted) {
  int64_t high = 0, medium = 0, low = 0;
  for (const lead& l : sorted) {
    if (l.Level == "high") ++high;
    if (l.Level == "medium") ++medium;
    if (l.Level == "low") ++low;
  }
  heading(w, "leads", "Look at these first");
  w.raw("<p class=\"counts\"><b class=\"high\">")
      .text(number(high))
      .raw("</b> important, <b class=\"medium\">");
  w.text(number(medium)).raw("</b> worth a check, <b class=\"low\">").text(number(low));
  w.raw("</b> for context.</p>\n");
  w.raw(
      "<p class=\"soft\">Fixed rules found these. They are places to look, not proof, and a machine "
      "without any can still be infected.</p>\n");
  if (sorted.empty()) w.raw("<p>None of the rules found anything.</p>\n");

  for (const lead& l : sorted) {
    w.open("div", {{"class", "lead " + l.Level}});
    markup label = l.Level == "high"     ? markup("Important")
                   : l.Level == "medium" ? markup("Check")
                                         : markup("Context");
    w.raw("<div class=\"label\">").raw(label).raw("</div>\n<div>");
    w.element("h3", l.Title).raw("\n");
    w.element("p", l.Why, {{"class", "why"}});
    bool folded = l.Evidence.size() > pageOpenEvidence;
    if (folded)
      w.raw("\n<details><summary>")
          .text(number(static_cast<int64_t>(l.Evidence.size())))
          .raw(" entries</summary>");
    w.raw("\n<ul class=\"evidence\">\n");
    for (const std::string& line : l.Evidence) w.raw("<li><code>").text(line).raw("</code></li>\n");
    w.raw("</ul>");
    if (folded) w.raw("</details>");
    w.raw("\n<p class=\"from\">In ").text(l.File).raw("</p>\n</div></div>\n");
  }
  sectionEnd(w);
}

void userRuns(htmlWriter& w, const run& r) {
  std::vector<started> all = pageUserRuns(r.records().runs, place().windows);
  heading(w, "ran", "Programs that ran from folders that users can write");
  w.raw("<p>Newest first: the last run of each program that each trace names. ")
      .text(number(static_cast<int64_t>(all.size())));
  w.raw(" in total; every trace is in traces/started-programs.jsonl.</p>\n");
  table t(w, {"Last run (UTC)", "Program", "Runs", "Trace", "User"});
  for (size_t i = 0; i < all.size() && i < pageRows; ++i) {
    const started& s = all[i];
    t.row().when(s.Time).cell(s.Path).cell(s.Count == 0 ? "" : number(s.Count)).cell(s.Source).cell(s.User);
  }
  t.done();
  sectionEnd(w);
}

void network(htmlWriter& w, const run& r) {
  pageSockets s = pageConnections(r.records().conns);
  heading(w, "net", "Open ports and connections");
  w.raw("<p>Ports that other machines can reach.</p>\n");
  {
    table t(w, {"Protocol", "Address", "Program", "PID"});
    for (const conn& c : s.listen) t.row().cell(c.Proto).cell(c.Local).cell(c.Process).cell(pid(c.PID));
    t.done();
  }
  w.raw("<p>Connections to the internet. Look the addresses up before you decide.</p>\n");
  {
    table t(w, {"Remote", "Local", "State", "Program", "PID"});
    for (const conn& c : s.out)
      t.row().cell(c.Remote).cell(c.Local).cell(c.State).cell(c.Process).cell(pid(c.PID));
    t.done();
  }
  sectionEnd(w);
}

void starts(htmlWriter& w, const run& r) {
  std::vector<autorun> all = pageStarts(r.records().autoruns);
  heading(w, "auto", "Automatic starts");
  w.raw("<p>Newest first. ").text(number(static_cast<int64_t>(all.size())));
  w.raw(" in total, all of them in autoruns.jsonl.</p>\n");
  table t(w, {"Changed (UTC)", "Kind", "Where", "Command"});
  for (size_t i = 0; i < all.size() && i < pageRows; ++i) {
    const autorun& a = all[i];
    t.row().when(a.Modified).cell(a.Kind);
    w.raw("<td>").text(a.Where);
    if (!a.Name.empty()) w.raw("<br><span class=\"soft\">").text(a.Name).raw("</span>");
    w.raw("</td>");
    t.code(cut(a.Command));
  }
  t.done();
  sectionEnd(w);
}

void accounts(htmlWriter& w, const run& r) {
  heading(w, "users", "Accounts and logins");
  {
    table t(w, {"Name", "Number", "Groups", "Home", "Password", "Since", ""});
    const std::vector<account>& users = r.records().users;
    for (size_t i = 0; i < users.size() && i < pageRows; ++i) {
      const account& a = users[i];
      t.row().cell(a.Name).cell(a.ID).cell(joined(a.Groups, ", ")).cell(a.Home).cell(a.Password);
      t.cell(a.Changed).cell(a.Note);
    }
    t.done();
  }
  std::vector<login> recent = pageLoginList(r.records().logins);
  if (!recent.empty()) {
    w.raw("<p>Last logins and restarts.</p>\n");
    table t(w, {"Time (UTC)", "Type", "User", "From"});
    for (const login& l : recent) {
      std::string type = l.Line.empty() ? l.Type : l.Type + ", " + l.Line;
      t.row().when(l.Time).cell(type).cell(l.User).cell(l.From);
    }
    t.done();
  }
  sectionEnd(w);
}

void files(htmlWriter& w, const run& r) {
  std::vector<fileInfo> all = pageFiles(r.records().files);
  w.raw("\n<section id=\"files\">\n<h2>Programs and scripts that changed in the last ")
      .text(number(r.o.days));
  w.raw(" days</h2>\n<p>Newest first. ").text(number(static_cast<int64_t>(all.size())));
  w.raw(" in total. All changed files are in files-recent.jsonl.</p>\n");
  table t(w, {"Changed (UTC)", "File", "Owner", "SHA-256"});
  for (size_t i = 0; i < all.size() && i < pageRows; ++i) {
    const fileInfo& f = all[i];
    t.row().when(f.Changed.empty() ? f.Modified : f.Changed);
    w.raw("<td>").text(f.Path);
    if (!f.Flag.empty()) w.raw(" <b>[").text(f.Flag).raw("]</b>");
    w.raw("</td>");
    t.cell(f.Owner).code(f.SHA256);
  }
  t.done();
  sectionEnd(w);
}

void processes(htmlWriter& w, const run& r) {
  const std::vector<process>& procs = r.records().procs;
  heading(w, "procs", "Processes");
  {
    table t(w, {"PID", "Parent", "User", "Started (UTC)", "Program and command"});
    for (size_t i = 0; i < procs.size() && i < pageProcs; ++i) {
      const process& p = procs[i];
      t.row().cell(number(p.PID)).cell(number(p.Parent)).cell(p.User).when(p.Started);
      w.raw("<td>").text(p.Path.empty() ? p.Name : p.Path);
      if (p.Deleted) w.raw(" <b>(file deleted)</b>");
      if (!p.Command.empty()) w.raw("<br>").element("code", cut(p.Command));
      w.raw("</td>");
    }
    t.done();
  }
  if (procs.size() > pageProcs) w.raw("<p>The rest is in processes.jsonl.</p>\n");
  sectionEnd(w);
}

void collected(htmlWriter& w, const run& r, const std::vector<item>& manifest) {
  heading(w, "steps", "What was collected");
  w.raw("<p>").text(number(static_cast<int64_t>(manifest.size())));
  w.raw(" files. Each one is in manifest.json with its source and SHA-256.</p>\n");
  {
    table t(w, {"Step", "State", "Time", "Result", "Notes"});
    for (const stepResult& s : r.steps) {
      t.row().cell(s.Name).cell(s.State).cell(s.Took).cell(s.Found);
      w.raw("<td>");
      if (!s.Trouble.empty()) {
        w.raw("<details><summary>").text(number(static_cast<int64_t>(s.Trouble.size())));
        w.raw(s.Trouble.size() == 1 ? markup(" note") : markup(" notes")).raw("</summary><ul>");
        for (const std::string& note : s.Trouble) w.element("li", note);
        w.raw("</ul></details>");
      }
      w.raw("</td>");
    }
    t.done();
  }
  std::vector<const item*> incomplete;
  for (const item& i : manifest)
    if (!i.Truncated.empty() && incomplete.size() < pageCut) incomplete.push_back(&i);
  if (!incomplete.empty()) {
    w.raw("<p>Files that are not complete.</p>\n");
    table t(w, {"File", "Reason"});
    for (const item* i : incomplete) t.row().cell(i->Path).cell(i->Truncated);
    t.done();
  }
  sectionEnd(w);
}

void closing(htmlWriter& w) {
  w.raw("\n<footer><p>Made by quillmor-collect ").text(QUILLMOR_VERSION).raw(". ");
  w.raw("The timeline viewer reads the package in your browser without uploading it: ");
  w.link(QUILLMOR_VIEWER_URL, QUILLMOR_VIEWER_URL).raw(". Help with what to do next: ");
  w.link(QUILLMOR_GUIDE_URL, QUILLMOR_GUIDE_URL).raw(".</p></footer>\n</main>\n</body>\n</html>\n");
}

}  // namespace

result<std::string> page(const run& r, const std::vector<lead>& sorted, const std::vector<item>& manifest,
                         std::chrono::system_clock::time_point now) {
  // The writer cannot fail on any text; what is left is running out of memory on a huge
  // run, and that must cost the report, not the package.
  try {
    htmlWriter w;
    opening(w, r, now);
    leads(w, sorted);
    userRuns(w, r);
    network(w, r);
    starts(w, r);
    accounts(w, r);
    files(w, r);
    processes(w, r);
    collected(w, r, manifest);
    closing(w);
    return w.take();
  } catch (const std::exception& e) {
    return fail(std::string("the page could not be made: ") + e.what());
  }
}

result<std::string> page(const run& r, const std::vector<lead>& sorted) {
  return page(r, sorted, r.b ? r.b->items() : std::vector<item>{}, std::chrono::system_clock::now());
}
