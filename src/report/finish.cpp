#include "report/finish.h"

#include <nlohmann/json.hpp>

#include "engine/run.h"
#include "package/bundle.h"

namespace {

// Room kept for the summary files beyond the evidence, so that a run whose evidence used
// up the limit still says what it found.
constexpr int64_t summaryRoom = 80LL << 20;

}  // namespace

std::vector<std::string> finish(run& r) {
  std::vector<std::string> notes;
  if (!r.b) return notes;
  r.b->raiseLimit(summaryRoom);
  std::vector<lead> leads = r.leads.sorted();
  if (status written = r.b->json("leads.json", leads); !written)
    notes.push_back("leads.json: " + written.error().text());
  return notes;
}
