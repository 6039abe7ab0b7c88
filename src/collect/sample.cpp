#include "collect/sample.h"

#include <mutex>

#include "base/entryname.h"
#include "collect/copy.h"
#include "engine/run.h"
#include "engine/step.h"
#include "package/jsonout.h"
#include "sys/file.h"
#include "win/paths.h"

void sample(step& s, const std::string& path, std::string_view name) {
  run& r = s.r;
  if (r.o.noSamples) return;
  {
    std::lock_guard lock(r.mu);
    if (!r.samples.insert(path).second) return;
  }
  // Attributes only: a file that another program holds without sharing is still taken up,
  // so that the copy fails and says why. A link is described as itself, never followed.
  auto info = statPath(longPath(path));
  if (!info) return;
  int64_t size = info->size;
  // The size is reserved at once, so that two steps sampling at the same time cannot
  // both fit into the rest of the budget; a copy that fails gives it back.
  bool fits = false;
  if (info->regular && size <= sampleLargest) {
    std::lock_guard lock(r.mu);
    fits = r.sampled + size <= sampleBudget;
    if (fits) r.sampled += size;
  }
  if (!fits) {
    s.warn("%s was not copied as a sample (%lld MB)", path.c_str(), static_cast<long long>(size / (1 << 20)));
    return;
  }
  if (file(s, path, "samples/" + clean(name) + ".sample")) return;
  std::lock_guard lock(r.mu);
  r.sampled -= size;
}
