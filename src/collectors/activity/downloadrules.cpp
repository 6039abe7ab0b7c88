#include "collectors/activity/downloadrules.h"

#include <algorithm>
#include <map>

#include "base/text.h"
#include "collectors/traces/programrules.h"
#include "collectors/traces/tracerules.h"

namespace {

// Times compared to the second: a run's stamp has whole seconds, a download's seven digits.
constexpr size_t secondsPart = 19;

// Background activity names a program by its volume's device; the system drive's name
// stands in for it, as the other leads over runs read it.
std::string pathKey(std::string_view path) {
  std::string key = lower(drive(path));
  std::replace(key.begin(), key.end(), '/', '\\');
  return key;
}

}  // namespace

void downloadedThenRan(leadList& leads, const std::vector<browserDownload>& downloads,
                       const std::vector<started>& runs, const std::string& since) {
  std::map<std::string, std::vector<const started*>> runsByPath;
  for (const started& r : runs)
    if (recordsRun(r.Source) && !r.Time.empty() && r.Time >= since) runsByPath[pathKey(r.Path)].push_back(&r);
  std::map<std::string, bool> raised;
  for (const browserDownload& d : downloads) {
    std::string key = pathKey(d.Target);
    auto found = runsByPath.find(key);
    if (d.Target.empty() || d.Start.empty() || found == runsByPath.end() || raised[key]) continue;
    std::string downloadedAt = d.Start.substr(0, secondsPart);
    const started* first = nullptr;
    for (const started* r : found->second)
      if (r->Time.substr(0, secondsPart) >= downloadedAt && (!first || r->Time < first->Time)) first = r;
    if (!first) continue;
    raised[key] = true;
    std::string from = d.Url.empty() ? d.FinalUrl : d.Url;
    if (!d.FinalUrl.empty() && d.FinalUrl != from) from += " (served by " + d.FinalUrl + ")";
    leads.add("medium", downloadRanTitle, downloadRanWhy, browserDownloadsFile,
              first->Time + " " + first->Source + " " + first->Path + ", downloaded " + d.Start + " by " +
                  d.Browser + " from " + from);
  }
}
