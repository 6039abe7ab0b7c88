#include "report/finish.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "base/stamp.h"
#include "engine/run.h"
#include "package/bundle.h"

namespace {

// Room kept for the summary files beyond the evidence, so that a run whose evidence used
// up the limit still says what it found.
constexpr int64_t summaryRoom = 80LL << 20;

// What the package holds and how it was made; its keys in ascending order, as every map
// of the package is written.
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

std::vector<std::string> finish(run& r, const std::string& program) {
  std::vector<std::string> notes;
  if (!r.b) return notes;
  r.b->raiseLimit(summaryRoom);
  std::vector<lead> leads = r.leads.sorted();
  if (status written = r.b->json("leads.json", leads); !written)
    notes.push_back("leads.json: " + written.error().text());
  if (status written = r.b->json("manifest.json", manifest(r, program)); !written)
    notes.push_back("manifest.json: " + written.error().text());
  return notes;
}
