#include "report/pagerows.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "base/text.h"
#include "collect/patterns.h"
#include "collect/writable.h"
#include "collectors/traces/tracerules.h"

std::string_view remoteHost(std::string_view remote) {
  if (remote.starts_with("[")) {
    size_t close = remote.find(']');
    return close == std::string_view::npos ? remote.substr(1) : remote.substr(1, close - 1);
  }
  // A bare IPv6 address has several colons and no port to take off.
  size_t colon = remote.find(':');
  if (colon == std::string_view::npos || remote.find(':', colon + 1) != std::string_view::npos) return remote;
  return remote.substr(0, colon);
}

pageSockets pageConnections(const std::vector<conn>& conns) {
  pageSockets s;
  std::set<std::tuple<std::string_view, std::string_view, std::string_view>> seen;
  for (const conn& c : conns) {
    if (!seen.emplace(c.Proto, c.Local, c.Remote).second) continue;
    bool listening = c.State == "listening" || (c.Proto.starts_with("udp") && c.Remote.empty());
    if (listening) {
      bool loopback = c.Local.starts_with("127.") || c.Local.starts_with("[::1]");
      if (!loopback && s.listen.size() < pageRows) s.listen.push_back(c);
    } else if (publicIP(remoteHost(c.Remote)) && s.out.size() < pageRows) {
      s.out.push_back(c);
    }
  }
  return s;
}

std::vector<autorun> pageStarts(const std::vector<autorun>& autoruns) {
  std::vector<autorun> starts;
  std::copy_if(autoruns.begin(), autoruns.end(), std::back_inserter(starts),
               [](const autorun& a) { return !a.Command.empty(); });
  std::stable_sort(starts.begin(), starts.end(),
                   [](const autorun& a, const autorun& b) { return a.Modified > b.Modified; });
  return starts;
}

std::vector<login> pageLoginList(const std::vector<login>& logins) {
  size_t n = std::min(logins.size(), pageLogins);
  return std::vector<login>(logins.rbegin(), logins.rbegin() + static_cast<std::ptrdiff_t>(n));
}

std::vector<fileInfo> pageFiles(const std::vector<fileInfo>& files) {
  std::vector<fileInfo> hashed;
  std::copy_if(files.begin(), files.end(), std::back_inserter(hashed),
               [](const fileInfo& f) { return !f.SHA256.empty(); });
  auto when = [](const fileInfo& f) -> const std::string& {
    return f.Changed.empty() ? f.Modified : f.Changed;
  };
  std::stable_sort(hashed.begin(), hashed.end(),
                   [&](const fileInfo& a, const fileInfo& b) { return when(a) > when(b); });
  return hashed;
}

std::vector<started> pageUserRuns(const std::vector<started>& runs, std::string_view windowsFolder) {
  std::vector<started> kept;
  std::set<std::pair<std::string, std::string>> seen;
  for (const started& r : runs) {
    // The compatibility cache's time is the file's, not a run's.
    if (r.Time.empty() || r.Source == cacheSource) continue;
    std::string path = lower(r.Path);
    if (writable(path, windowsFolder).empty() || !seen.emplace(path, r.Source).second) continue;
    kept.push_back(r);
  }
  std::stable_sort(kept.begin(), kept.end(),
                   [](const started& a, const started& b) { return a.Time > b.Time; });
  return kept;
}

std::string cut(std::string_view text) { return shortText(text, cutChars); }

std::string day(std::string_view time) {
  std::string out(time);
  if (out.ends_with('Z')) out.pop_back();
  if (size_t t = out.find('T'); t != std::string::npos) out[t] = ' ';
  return out;
}
