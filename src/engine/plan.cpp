#include "engine/plan.h"

#include "engine/run.h"

using namespace std::chrono_literals;

// The plan, one line per collector in the order they run: its job (name, limit in seconds,
// step function) and when it is planned. The engine names no collector anywhere else.
static const std::vector<planEntry> planTable = {};

std::vector<job> jobsFor(std::span<const planEntry> table, const options& o) {
  std::vector<job> jobs;
  for (const planEntry& e : table) {
    if (e.when == planned::unlessQuick && o.quick) continue;
    if (e.when == planned::withFull && !o.full) continue;
    jobs.push_back(e.j);
  }
  return jobs;
}

std::vector<job> run::plan() const { return jobsFor(planTable, o); }
