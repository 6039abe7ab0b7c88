#include <string>
#include <vector>

#include "base/plain.h"
#include "base/stamp.h"
#include "base/text.h"
#include "collect/copy.h"
#include "collect/lines.h"
#include "collect/readfile.h"
#include "collectors/traces/shimcache.h"
#include "collectors/traces/tracerules.h"
#include "collectors/traces/traces.h"
#include "collectors/traces/zonemark.h"
#include "engine/run.h"
#include "engine/step.h"
#include "package/bundle.h"
#include "sys/file.h"
#include "win/paths.h"
#include "win/profiles.h"
#include "win/registry.h"

namespace {

constexpr int64_t prefetchKeep = 2 << 20;
// A cache value no longer than its header holds no entry worth a file.
constexpr size_t cacheHeader = 64;
// The list may reach one more than this: the bound is checked before each file.
constexpr size_t downloadsMax = 20'000;
// A mark is a few lines; a bigger stream is read only this far.
constexpr int64_t markMax = 64 << 10;

const char* const tempTitle = "Program that was started from a temporary folder";
const char* const tempWhy =
    "Installers do this. If the file is gone and you do not know the name, look closer.";
const char* const startedFile = "traces/started-programs.jsonl";

// Values of one key, with a note when its bounds left some out: a hostile key must not hide
// that it was read only in part.
regValueMap valuesNoted(step& s, HKEY root, const regPath& key, REGSAM view, const char* rootName) {
  regValueMap values = regValues(root, key, view);
  if (std::string left = values.leftOut(); !left.empty())
    s.warn("%s\\%s: %s", rootName, key.text().c_str(), left.c_str());
  return values;
}

void backgroundActivity(step& s, const std::vector<regPath>& keys, std::vector<started>& records) {
  for (const regPath& key : keys)
    for (const regSubkey& sid : regKeys(HKEY_LOCAL_MACHINE, key, view64)) {
      std::string user = sidName(sid.name);
      for (const auto& [name, v] : valuesNoted(s, HKEY_LOCAL_MACHINE, key / sid, view64, "HKLM"))
        if (auto r = activityEntry(v, user)) records.push_back(std::move(*r));
    }
}

void userAssist(step& s, const std::string& below, std::vector<started>& records) {
  for (const regSubkey& hive : regKeys(HKEY_USERS, regPath(), 0)) {
    std::string user = sidName(hive.name);
    regPath base = regPath() / hive / below;
    for (const regSubkey& guid : regKeys(HKEY_USERS, base, 0))
      for (const auto& [name, v] : valuesNoted(s, HKEY_USERS, base / guid / "Count", 0, "HKU"))
        if (auto r = userAssistEntry(v, user)) records.push_back(std::move(*r));
  }
}

void compatibilityCache(step& s, const regPath& key, std::vector<started>& records) {
  regValueMap values = valuesNoted(s, HKEY_LOCAL_MACHINE, key, view64, "HKLM");
  auto cache = values.find("appcompatcache");
  if (cache == values.end() || cache->second.raw.size() <= cacheHeader) return;
  const std::vector<std::byte>& raw = cache->second.raw;
  status kept = s.r.b ? s.r.b->bytes("traces/appcompatcache.bin", raw) : fail("no package is open");
  if (!kept) s.warn("traces/appcompatcache.bin: %s", kept.error().text().c_str());
  for (started& r : shimcache(raw)) records.push_back(std::move(r));
}

void prefetch(step& s, const std::string& folder, std::vector<started>& records) {
  int copied =
      tree(s, folder, "traces/prefetch", prefetchKeep, 0, [&](const std::string& path, const fileStat& info) {
        if (!isPrefetchFile(path)) return false;
        records.push_back({prefetchSource, baseName(path), stamp(info.modified), "", 0});
        return true;
      });
  if (copied == 0) s.warn("no prefetch files, which is normal on servers");
}

// Files in the folder's top level that carry a download mark.
void markedFiles(step& s, const std::string& folder, std::vector<download>& downloads) {
  auto listing = readFolder(pathOf(folder));
  if (!listing) {
    if (!listing.error().notFound()) s.warn("%s: %s", folder.c_str(), plain(listing.error()).c_str());
    return;
  }
  for (const folderEntry& entry : listing->entries) {
    if (downloads.size() > downloadsMax) return;
    if (entry.infoError || entry.info.directory) continue;
    std::string path = joinPath(folder, entry.name);
    fileBytes mark = small(path + ":Zone.Identifier", markMax);
    if (mark.err && mark.data.empty()) continue;
    downloads.push_back(
        downloadRecord(path, stamp(entry.info.modified), std::as_bytes(std::span(mark.data))));
  }
}

}  // namespace

void stepTraces(step& s) {
  collectTraces(s, {{"SYSTEM\\CurrentControlSet\\Services\\bam\\State\\UserSettings",
                     "SYSTEM\\CurrentControlSet\\Services\\bam\\UserSettings"},
                    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\UserAssist",
                    "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\AppCompatCache",
                    joinPath(place().windows, "Prefetch"),
                    profiles()});
}

void collectTraces(step& s, const tracePlaces& at) {
  std::vector<started> records;
  backgroundActivity(s, at.activity, records);
  userAssist(s, at.userAssist, records);
  compatibilityCache(s, at.compatCache, records);
  prefetch(s, at.prefetch, records);

  newestFirst(records);
  for (const std::string& line : tempStarts(records, stamp(s.r.since), place()))
    s.r.leads.add("medium", tempTitle, tempWhy, startedFile, line);
  writeLines(s, startedFile, records);

  std::vector<download> downloads;
  for (const profile& p : at.users)
    for (const char* folder : {"Downloads", "Desktop", "Documents"})
      markedFiles(s, joinPath(p.dir, folder), downloads);
  writeLines(s, "traces/downloads.jsonl", downloads);

  s.say("%d started programs, %d downloads", static_cast<int>(records.size()),
        static_cast<int>(downloads.size()));
}
