#include "collectors/activity/openedrules.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "base/text.h"
#include "collectors/activity/timewindow.h"

namespace {

bool outside(const fileOpened& o) {
  return o.DriveType == "removable" || !o.Share.empty() || o.Target.starts_with("\\\\");
}

std::vector<std::string> capped(std::vector<const fileOpened*> files,
                                std::string (*line)(const fileOpened&)) {
  std::stable_sort(files.begin(), files.end(),
                   [](const fileOpened* a, const fileOpened* b) { return a->Opened > b->Opened; });
  std::vector<std::string> lines;
  for (size_t i = 0; i < files.size() && i < openedLinesMax; ++i) lines.push_back(line(*files[i]));
  if (files.size() > openedLinesMax) lines.push_back(strf("and %zu more", files.size() - openedLinesMax));
  return lines;
}

// The host an entry of the client's jump list names: "/v:host" (quoted or not) among its
// arguments, else a target that is no path, which is how the list keeps a bare host name.
std::string remoteHost(const fileOpened& o) {
  std::string lowered = lower(o.Arguments);
  size_t at = lowered.find("/v:");
  if (at == std::string::npos) return o.Target.find_first_of("\\/") == std::string::npos ? o.Target : "";
  std::string_view host = std::string_view(o.Arguments).substr(at + 3);
  if (host.starts_with('"')) {
    host.remove_prefix(1);
    return std::string(host.substr(0, host.find('"')));
  }
  return std::string(host.substr(0, host.find(' ')));
}

}  // namespace

std::vector<std::string> outsideLines(const std::vector<fileOpened>& opened, const std::string& since) {
  std::vector<const fileOpened*> files;
  std::set<std::string> seen;
  for (const fileOpened& o : opened)
    if (outside(o) && inWindow(o.Opened, since) && seen.insert(lower(o.Target)).second) files.push_back(&o);
  return capped(files, [](const fileOpened& o) {
    std::string where =
        !o.Share.empty() ? "share " + o.Share
        : o.DriveType == "removable"
            ? "removable, serial " + o.DriveSerial + (o.VolumeLabel.empty() ? "" : ", label " + o.VolumeLabel)
            : "network";
    return o.Opened + " " + o.Target + " (" + where + ") by " + o.User;
  });
}

std::vector<std::string> remoteDesktopLines(const std::vector<fileOpened>& jumpLists) {
  std::vector<const fileOpened*> connections;
  for (const fileOpened& o : jumpLists)
    if (o.App == remoteDesktopApp && !remoteHost(o).empty()) connections.push_back(&o);
  return capped(connections, [](const fileOpened& o) {
    return (o.Opened.empty() ? std::string("(no time)") : o.Opened) + " " + remoteHost(o) + " by " + o.User;
  });
}
