#include "report/indicators.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "base/ipformat.h"
#include "base/text.h"
#include "collect/patterns.h"
#include "engine/run.h"
#include "package/bundle.h"

namespace {

constexpr size_t mostAddresses = 300;

std::vector<std::string> publicAddresses(const std::vector<conn>& conns) {
  std::map<std::string, int64_t> count;  // ascending text, the order among equal counts
  for (const conn& c : conns) {
    auto remote = splitHostPort(c.Remote);
    if (!remote || !publicIP(remote->first)) continue;
    ++count[std::string(remote->first)];
  }
  std::vector<std::pair<std::string, int64_t>> ranked(count.begin(), count.end());
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  std::vector<std::string> addresses;
  for (size_t i = 0; i < ranked.size() && i < mostAddresses; ++i) addresses.push_back(ranked[i].first);
  return addresses;
}

// Process leads begin their evidence with "PID <n>,", so "PID 12," never names PID 123.
bool names(const lead& l, const std::string& mark) {
  for (const std::string& line : l.Evidence)
    if (line.find(mark) != std::string::npos) return true;
  return false;
}

}  // namespace

indicatorList indicators(run& r, const std::vector<lead>& sorted) {
  indicatorList found;
  const recordLists& kept = r.records();
  found.addresses = publicAddresses(kept.conns);

  std::set<std::string> hashes;
  for (const process& p : kept.procs) {
    if (p.SHA256.empty()) continue;
    std::string mark = strf("PID %lld,", static_cast<long long>(p.PID));
    for (const lead& l : sorted)
      if (l.Level != "low" && names(l, mark)) {
        hashes.insert(p.SHA256);
        break;
      }
  }
  for (const fileInfo& f : kept.files)
    if (!f.SHA256.empty() && !f.Flag.empty()) hashes.insert(f.SHA256);
  if (r.b)
    for (const item& i : r.b->items())
      if (startsWith(i.Path, "samples/") && i.Truncated.empty()) hashes.insert(i.SHA256);
  found.hashes.assign(hashes.begin(), hashes.end());
  return found;
}

std::string indicatorText(const indicatorList& found) {
  std::string text;
  for (const std::string& a : found.addresses) text += a + "\n";
  for (const std::string& h : found.hashes) text += h + "\n";
  return text.empty() ? "\n" : text;
}
