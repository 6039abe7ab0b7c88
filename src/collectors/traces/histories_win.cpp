#include <map>
#include <string>
#include <vector>

#include "base/plain.h"
#include "base/stamp.h"
#include "base/text.h"
#include "collect/copy.h"
#include "collect/lines.h"
#include "collect/readfile.h"
#include "collectors/traces/histories.h"
#include "collectors/traces/historyrules.h"
#include "collectors/traces/tracerules.h"
#include "engine/run.h"
#include "engine/step.h"
#include "sys/file.h"
#include "win/paths.h"
#include "win/profiles.h"
#include "win/registry.h"

namespace {

constexpr int64_t historyKeep = 16 << 20;
// Only the end of a history is scanned: the commands that matter are the recent ones.
constexpr int64_t historyScan = 4 << 20;
constexpr int64_t transcriptKeep = 8 << 20;

const char* const typedWhy = "Installers often ask for such commands. Ask the user.";
const char* const runTitle = "Command in the Run window that loads something from the internet";
const char* const runWhy =
    "Fake CAPTCHA pages trick people into pasting such commands. Treat the machine as infected until you "
    "know "
    "better.";
const char* const runFile = "histories/run-window.jsonl";

using typedEntry = std::map<std::string, std::string>;

void scanHistory(step& s, const std::string& path, const std::string& name) {
  fileBytes end = tail(path, historyScan);
  if (end.err) s.warn("%s: %s", path.c_str(), plain(*end.err).c_str());
  for (const typedCommand& c : typedCommands(end.data))
    s.r.leads.add("medium", "Typed command that " + c.reason, typedWhy, "histories/" + name,
                  name + ": " + c.line);
}

// The profile's PowerShell histories and transcripts; gives how many files were copied.
int powershellFiles(step& s, const profile& p) {
  std::string name = short8(p.user);
  int count = 0;
  std::string folder = joinPath(p.dir, "AppData\\Roaming\\Microsoft\\Windows\\PowerShell\\PSReadLine");
  if (auto listing = readFolder(pathOf(folder))) {
    for (const folderEntry& entry : listing->entries) {
      if (entry.info.directory) continue;
      std::string path = joinPath(folder, entry.name);
      if (!file(s, path, "histories/" + name + "/" + entry.name, historyKeep)) continue;
      scanHistory(s, path, name);
      ++count;
    }
  } else if (!listing.error().notFound()) {
    s.warn("%s: %s", folder.c_str(), plain(listing.error()).c_str());
  }
  count += tree(s, joinPath(p.dir, "Documents"), "histories/" + name + "/transcripts", transcriptKeep, 1,
                [](const std::string& path, const fileStat&) {
                  return baseName(path).starts_with("PowerShell_transcript");
                });
  return count;
}

void typedLists(step& s, const regSubkey& hive, const std::string& user, const std::string& explorer,
                std::vector<typedEntry>& entries) {
  for (const char* list : {"RunMRU", "TypedPaths"}) {
    regPath key = regPath() / hive / explorer / list;
    regValueMap values = regValues(HKEY_USERS, key, 0);
    if (values.empty()) continue;
    if (std::string left = values.leftOut(); !left.empty())
      s.warn("HKU\\%s: %s", key.text().c_str(), left.c_str());
    std::string changed = stamp(regTime(HKEY_USERS, key, 0));
    for (const auto& [lowered, v] : values) {
      if (lowered == "mrulist" || v.text.empty()) continue;
      std::string text = typedText(v.text);
      entries.push_back({{"user", user}, {"where", list}, {"text", text}, {"list_changed", changed}});
      if (loadsFromInternet(text)) s.r.leads.add("high", runTitle, runWhy, runFile, user + ": " + text);
    }
  }
}

void remoteDesktopServers(const regSubkey& hive, const std::string& user, const std::string& servers,
                          std::vector<typedEntry>& entries) {
  for (const regSubkey& server : regKeys(HKEY_USERS, regPath() / hive / servers, 0))
    entries.push_back({{"user", user},
                       {"where", "remote desktop"},
                       {"text", server.name},
                       {"list_changed", stamp(server.written)}});
}

}  // namespace

void stepHistories(step& s) {
  collectHistories(s, {profiles(), "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer",
                       "Software\\Microsoft\\Terminal Server Client\\Servers"});
}

void collectHistories(step& s, const historyPlaces& at) {
  int files = 0;
  for (const profile& p : at.users) files += powershellFiles(s, p);

  std::vector<typedEntry> entries;
  for (const regSubkey& hive : regKeys(HKEY_USERS, regPath(), 0)) {
    // The classes hives hold file associations, none of the lists read here.
    if (hive.name.ends_with("_Classes")) continue;
    std::string user = sidName(hive.name);
    typedLists(s, hive, user, at.explorer, entries);
    remoteDesktopServers(hive, user, at.servers, entries);
  }
  writeLines(s, runFile, entries);

  s.say("%d files, %d typed entries", files, static_cast<int>(entries.size()));
}
