#include "engine/plan.h"

std::vector<job> jobsFor(std::span<const planEntry> table, const options& o) {
  std::vector<job> jobs;
  for (const planEntry& e : table) {
    if (e.when == planned::unlessQuick && o.quick) continue;
    if (e.when == planned::withFull && !o.full) continue;
    jobs.push_back(e.j);
  }
  return jobs;
}
