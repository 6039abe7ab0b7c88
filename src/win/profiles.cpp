#include "win/profiles.h"

#include <set>

#include "base/text.h"

std::vector<profile> mergeProfiles(const std::vector<profileKey>& keys,
                                   const std::vector<std::string>& folders, const windowsPlace& at,
                                   const std::function<std::string(const std::string&)>& nameOf) {
  std::vector<profile> list;
  std::set<std::string> seen;
  for (const auto& key : keys) {
    std::string dir = expand(key.imagePath, at);
    if (dir.empty() || !seen.insert(lower(dir)).second) continue;
    std::string sid = endsWith(lower(key.sid), ".bak") ? key.sid.substr(0, key.sid.size() - 4) : key.sid;
    list.push_back({nameOf(sid), dir, key.sid});
  }
  for (const auto& name : folders) {
    if (name == "Default" || name == "All Users" || name == "Default User") continue;
    std::string dir = at.driveRoot + "Users\\" + name;
    if (seen.contains(lower(dir))) continue;
    list.push_back({name, dir, ""});
  }
  return list;
}
