#include "collectors/traces/programrules.h"

#include <algorithm>
#include <array>
#include <set>

#include "base/text.h"
#include "collect/writable.h"
#include "collectors/traces/tracerules.h"

namespace {

// Services that remote execution tools install on the target and start there; PAExec names
// its service after the calling machine, so only its prefix is fixed.
constexpr std::array<std::string_view, 3> serviceNames = {"psexesvc.exe", "remcomsvc.exe", "csexecsvc.exe"};
constexpr std::string_view paexecPrefix = "paexec";

bool hasDriveLetter(std::string_view path) {
  return path.size() > 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
         path[1] == ':' && path[2] == '\\';
}

std::string mebibytes(int64_t bytes) { return strf("%.1f MiB", static_cast<double>(bytes) / (1 << 20)); }

}  // namespace

bool recordsRun(const std::string& source) {
  return source == prefetchSource || source == activitySource || source == desktopSource ||
         source == pcaSource;
}

std::vector<std::string> goneRuns(const std::vector<started>& runs, const std::string& since,
                                  const std::function<bool(const std::string& path)>& onDisk,
                                  const std::map<std::string, std::string>& sha1ByPath) {
  std::vector<std::string> lines;
  std::set<std::string> seen;
  for (const started& r : runs) {
    if (!recordsRun(r.Source) || r.Time.empty() || r.Time < since || !hasDriveLetter(r.Path)) continue;
    std::string key = lower(r.Path);
    if (!seen.insert(key).second || onDisk(r.Path)) continue;
    std::string line = r.Time + " " + r.Source + " " + r.Path;
    if (auto sha1 = sha1ByPath.find(key); sha1 != sha1ByPath.end() && !sha1->second.empty())
      line += " SHA-1 " + sha1->second;
    lines.push_back(std::move(line));
  }
  return lines;
}

bigSenders::bigSenders(std::string since, std::string windowsFolder)
    : since_(std::move(since)), windows_(std::move(windowsFolder)) {}

void bigSenders::add(const std::string& app, const std::string& hour, int64_t sent) {
  if (hour.empty() || hour < since_ || sent <= 0 || !hasDriveLetter(app)) return;
  if (writable(lower(app), windows_).empty()) return;
  sentTotal& total = byApp_[app];
  if (total.first.empty() || hour < total.first) total.first = hour;
  if (hour > total.last) total.last = hour;
  total.bytes = total.bytes > INT64_MAX - sent ? INT64_MAX : total.bytes + sent;
}

std::vector<std::string> bigSenders::lines(int64_t least) const {
  std::vector<std::pair<std::string, sentTotal>> big;
  for (const auto& [app, total] : byApp_)
    if (total.bytes >= least) big.emplace_back(app, total);
  std::stable_sort(big.begin(), big.end(),
                   [](const auto& a, const auto& b) { return a.second.bytes > b.second.bytes; });
  std::vector<std::string> out;
  for (const auto& [app, total] : big)
    out.push_back(app + " sent " + mebibytes(total.bytes) + " between " + total.first + " and " + total.last);
  return out;
}

bool remoteService(std::string_view path) {
  std::string name = lower(baseName(path));
  if (name.starts_with(paexecPrefix) && name.ends_with(".exe")) return true;
  return std::find(serviceNames.begin(), serviceNames.end(), name) != serviceNames.end();
}
