#include <string>
#include <vector>

#include "base/stamp.h"
#include "base/text.h"
#include "collect/copy.h"
#include "collect/patterns.h"
#include "collect/readfile.h"
#include "collect/sample.h"
#include "collectors/files/walk.h"
#include "collectors/files/web.h"
#include "collectors/files/webrules.h"
#include "engine/run.h"
#include "engine/step.h"
#include "win/paths.h"

namespace {

const char* const shellTitle = "Web page that runs commands from a visitor";
const char* const shellWhy = "This is how a web shell works. Read the file.";
const char* const exchangeTitle = "New page in a folder of Exchange";
const char* const exchangeWhy = "Normal after an Exchange update, and the usual place for web shells.";

std::vector<logFile> recentLogs(step& s, const std::string& root) {
  std::vector<logFile> logs;
  walkTree(
      root,
      [&](const sysPath& folder, const walkEntry& entry) {
        // Nothing found after the stop would be recorded, so the walk ends there.
        if (s.over()) return walkNext::stop;
        if (entry.kind == fileKind::directory) return walkNext::go;
        if (entry.modified > s.r.since)
          logs.push_back({entryPath(folder, entry).text, entry.modified, entry.size});
        return walkNext::go;
      },
      [&] { return s.over(); });
  return logs;
}

std::string fileName(const std::string& path) {
  size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Copies the newest logs within the budget; the count is of all logs in the window.
size_t copyLogs(step& s, const std::string& root) {
  std::vector<logFile> logs = recentLogs(s, root);
  newestFirst(logs);
  size_t fit = logsWithin(logs, s.r.o.quick ? logBudgetQuick : logBudget);
  for (size_t i = 0; i < logs.size(); ++i) {
    if (i >= fit || s.over()) {
      s.warn("older web server logs were left out");
      break;
    }
    const logFile& log = logs[i];
    (void)file(s, log.p, "logs/iis/" + relativeTo(root, log.p), logKeep);
    if (i < static_cast<size_t>(logsForAI)) {
      fileBytes end = tail(log.p, static_cast<int64_t>(aiLogCap));
      if (!end.err) s.r.forAI(s.name, "iis-" + fileName(log.p), end.data);
    }
  }
  return logs.size();
}

void scanPage(step& s, const std::string& path, const walkEntry& entry) {
  std::string evidence = strf("%s, changed %s", path.c_str(), stamp(entry.modified).c_str());
  std::string label = "web-" + entry.name;
  fileBytes page = small(path, scriptLargest);
  if (!page.err && isWebShell(std::string_view(page.data))) {
    s.r.leads.add("high", shellTitle, shellWhy, "samples", evidence);
    sample(s, path, label);
  } else if (entry.modified > s.r.since && lower(path).find("exchange") != std::string::npos) {
    s.r.leads.add("medium", exchangeTitle, exchangeWhy, "samples", evidence);
    sample(s, path, label);
  }
}

int64_t scanPages(step& s, const std::vector<std::string>& folders) {
  int64_t scanned = 0;
  for (const std::string& root : folders) {
    walkTree(
        root,
        [&](const sysPath& folder, const walkEntry& entry) {
          if (s.over() || scanned > scriptsAtMost) return walkNext::stop;
          if (entry.kind == fileKind::directory) return walkNext::go;
          if (entry.kind != fileKind::regular || entry.size > scriptLargest || !webScript(entry.name))
            return walkNext::go;
          ++scanned;
          scanPage(s, entryPath(folder, entry).text, entry);
          return walkNext::go;
        },
        [&] { return s.over(); });
  }
  return scanned;
}

}  // namespace

void stepWeb(step& s) {
  const std::string& drive = place().driveRoot;
  collectWeb(s, {iisLogRoot(drive), webFolders(drive)});
}

void collectWeb(step& s, const webPlaces& at) {
  size_t logs = copyLogs(s, at.logRoot);
  int64_t scanned = scanPages(s, at.folders);
  s.say("%d logs, %lld scripts checked", static_cast<int>(logs), static_cast<long long>(scanned));
}
