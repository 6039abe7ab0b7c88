#include "report/finish.h"

#include <chrono>
#include <exception>
#include <nlohmann/json.hpp>

#include "base/stamp.h"
#include "base/text.h"
#include "engine/run.h"
#include "package/bundle.h"
#include "report/aifolder.h"
#include "report/indicators.h"
#include "report/masker.h"
#include "report/page.h"

namespace {

// Room kept for the summary files beyond the evidence, so that a run whose evidence used
// up the limit still says what it found.
constexpr int64_t summaryRoom = 80LL << 20;

// What the package holds and how it was made; its keys in ascending order, as every map
// of the package is written.
// The first file a person opens when the package is unpacked; every line under 80
// characters, so it reads well in any editor.
constexpr std::string_view readmeText = R"(EVIDENCE FROM {{HOST}}
======================

Start with report.html. It opens in any browser, works without internet and
contains no scripts.

What this package holds:

  report.html         what was found, the places to look at first, every step
  leads.json          the same places to look at first, as data
  manifest.json       every file, its source and SHA-256, and what is missing
  processes.jsonl     the running processes
  connections.jsonl   open ports and network connections
  autoruns.jsonl      programs that start by themselves
  files-recent.jsonl  programs and scripts changed lately
  other folders       copies of files as the system has them (logs, tasks, ...)
  samples/            copies of suspicious files. THEY MAY BE MALWARE.
                      Their names end in ".sample" so they do not start by a
                      double-click.
  ai/                 a reduced copy for an AI assistant, secrets masked;
                      start with ai/READ-FIRST.md

Handle this package like a list of passwords. Keep the package file as it
came, with its SHA-256, and work on a copy.

Timeline viewer (in the browser, no upload): {{VIEWER}}
Help with what to do next: {{GUIDE}}
)";

std::string replaced(std::string text, std::string_view mark, std::string_view by) {
  for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + by.size()))
    text.replace(at, mark.size(), by);
  return text;
}

std::string readme(const std::string& host, const programInfo& about) {
  // The host's name goes in last: it comes from the examined machine and may hold anything.
  std::string text = replaced(std::string(readmeText), "{{VIEWER}}", about.viewerURL);
  return replaced(replaced(text, "{{GUIDE}}", about.guideURL), "{{HOST}}", host);
}

nlohmann::ordered_json manifest(const run& r, const std::string& program) {
  nlohmann::ordered_json m = nlohmann::ordered_json::object();
  m["administrator"] = r.admin;
  m["case"] = r.o.caseName;
  m["days"] = r.o.days;
  m["files"] = r.b->items();
  m["finished"] = stamp(std::chrono::system_clock::now());
  m["full"] = r.o.full;
  m["host"] = r.host;
  m["program"] = program;
  m["quick"] = r.o.quick;
  m["started"] = stamp(r.start);
  m["steps"] = r.steps;
  return m;
}

}  // namespace

std::vector<std::string> finish(run& r, const programInfo& about) {
  std::vector<std::string> notes;
  if (!r.b) return notes;
  r.b->raiseLimit(summaryRoom);
  r.closeRecords();
  auto note = [&](std::string_view prefix, const status& written) {
    if (!written) notes.push_back(std::string(prefix) + ": " + written.error().text());
  };
  // A file that fails is a note and the next one follows; only what nobody expects (memory
  // running out, a record that does not encode) ends the summary early.
  try {
    std::vector<lead> sorted = r.leads.sorted();
    indicatorList found = indicators(r, sorted);
    note("leads.json", r.b->json("leads.json", sorted));
    masker m;
    writeAIFolder(r, m, sorted, found, notes);
    note("README.txt", r.b->bytes("README.txt", readme(r.host.Hostname, about)));

    if (auto html = page(r, sorted); !html)
      notes.push_back("report.html: " + html.error().text());
    else
      note("report.html", r.b->bytes("report.html", *html));

    note("manifest.json", r.b->json("manifest.json", manifest(r, about.program)));
  } catch (const std::exception& e) {
    notes.push_back(strf("the report could not be written: %s", e.what()));
  }
  return notes;
}
