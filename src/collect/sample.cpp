#include "collect/sample.h"

#include <mutex>

#include "base/entryname.h"
#include "collect/copy.h"
#include "engine/run.h"
#include "engine/step.h"
#include "package/bundle.h"
#include "package/jsonout.h"
#include "sys/file.h"
#include "win/paths.h"

namespace {

// Whether this is the first time the run considers `key`, copied or not.
bool firstTime(step& s, const std::string& key) {
  std::lock_guard lock(s.r.mu);
  return s.r.samples.insert(key).second;
}

// Reserves the size at once, so that two steps sampling at the same time cannot both fit
// into the rest of the budget. False with a note when it does not fit.
bool reserve(step& s, int64_t size, bool copyable, const std::string& named) {
  run& r = s.r;
  bool fits = false;
  if (copyable && size <= sampleLargest) {
    std::lock_guard lock(r.mu);
    fits = r.sampled + size <= sampleBudget;
    if (fits) r.sampled += size;
  }
  if (!fits)
    s.warn("%s was not copied as a sample (%lld MB)", named.c_str(),
           static_cast<long long>(size / (1 << 20)));
  return fits;
}

// A copy that failed gives its reservation back.
void giveBack(step& s, int64_t size) {
  std::lock_guard lock(s.r.mu);
  s.r.sampled -= size;
}

}  // namespace

void sample(step& s, const std::string& path, std::string_view name) {
  if (s.r.o.noSamples || !firstTime(s, path)) return;
  // Attributes only: a file that another program holds without sharing is still taken up,
  // so that the copy fails and says why. A link is described as itself, never followed.
  auto info = statPath(longPath(path));
  if (!info) return;
  if (!reserve(s, info->size, info->regular, path)) return;
  if (!file(s, path, "samples/" + clean(name) + ".sample")) giveBack(s, info->size);
}

void sampleData(step& s, const std::string& key, std::shared_ptr<source> data, int64_t size,
                const std::string& sourceName, std::string_view name) {
  if (s.r.o.noSamples || !firstTime(s, key) || !reserve(s, size, true, sourceName)) return;
  auto added =
      s.r.b->add("samples/" + clean(name) + ".sample", sourceName, std::nullopt, s.token(), std::move(data));
  if (!added) {
    s.warn("%s: %s", sourceName.c_str(), added.error().text().c_str());
    giveBack(s, size);
  }
}
