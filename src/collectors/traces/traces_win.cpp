#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "access/prefetch.h"
#include "base/plain.h"
#include "base/stamp.h"
#include "base/text.h"
#include "collect/copy.h"
#include "collect/lines.h"
#include "collect/readfile.h"
#include "collectors/traces/prefetchrecord.h"
#include "collectors/traces/programrules.h"
#include "collectors/traces/shimcache.h"
#include "collectors/traces/tracerules.h"
#include "collectors/traces/traces.h"
#include "collectors/traces/zonemark.h"
#include "engine/run.h"
#include "engine/step.h"
#include "package/bundle.h"
#include "records/amcacheentry.h"
#include "records/prefetchrun.h"
#include "sys/file.h"
#include "sys/volume.h"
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
const char* const prefetchRecords = "traces/prefetch.jsonl";
const char* const goneTitle = "Program that ran and is no longer on the disk";
const char* const goneWhy =
    "Attackers delete their tools after use. Find what it was (the SHA-1, where Amcache kept it) and where "
    "it came from.";
const char* const serviceTitle = "Remote execution service that ran";
const char* const serviceWhy =
    "Someone ran a program on this machine from another one. Find who, from where, and what ran.";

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

// Each Prefetch file is copied, and read for the program's path, run count and run times;
// one that cannot be read still counts as a start at its file's time.
void prefetch(step& s, const std::string& folder, std::vector<started>& records,
              std::vector<prefetchRun>& runs) {
  std::map<uint32_t, std::string> drives = driveSerials();
  int copied =
      tree(s, folder, "traces/prefetch", prefetchKeep, 0, [&](const std::string& path, const fileStat& info) {
        if (!isPrefetchFile(path)) return false;
        std::string name = baseName(path);
        fileBytes bytes = small(path, prefetchKeep);
        auto read = bytes.err ? result<prefetchFile>(std::unexpected(*bytes.err))
                              : readPrefetch(std::as_bytes(std::span(bytes.data)));
        if (!read) {
          s.warn("%s: %s", name.c_str(), plain(read.error()).c_str());
          records.push_back({prefetchSource, name, stamp(info.modified), "", 0});
          return true;
        }
        prefetchRun run = prefetchRecord(*read, name, drives);
        records.push_back({prefetchSource, run.Path.empty() ? run.Executable : run.Path,
                           run.Runs.empty() ? stamp(info.modified) : run.Runs.front(), "", run.RunCount});
        runs.push_back(std::move(run));
        return true;
      });
  if (copied == 0) s.warn("no prefetch files, which is normal on servers");
}

// Runs that the volume step read from the hive files, except those the live registry
// gave already.
void addVolumeRuns(const std::vector<started>& fromVolume, std::vector<started>& records) {
  std::set<std::tuple<std::string, std::string, std::string, std::string>> known;
  for (const started& r : records) known.emplace(r.Source, r.Path, r.Time, r.User);
  for (const started& r : fromVolume)
    if (known.emplace(r.Source, r.Path, r.Time, r.User).second) records.push_back(r);
}

// Whether the file table still has a live entry for the program: read raw where the
// volume can be (a hidden file is still there), through the system elsewhere.
std::function<bool(const std::string&)> onDiskCheck(step& s, const tracePlaces& at) {
  std::shared_ptr<ntfsVolume> volume;
  if (!at.device.empty() && at.open) {
    auto opened = openRawVolume(at.device, at.open);
    if (opened) volume = *opened;
  }
  std::string root = place().driveRoot;
  return [&s, volume, root](const std::string& path) {
    if (volume && path.size() > root.size() && lower(path.substr(0, root.size())) == lower(root)) {
      auto found = volume->find(path.substr(root.size()));
      if (found || found.error().notFound()) return found.has_value();
      s.warn("%s: %s", path.c_str(), plain(found.error()).c_str());
      return true;
    }
    auto info = statPath(path);
    return info.has_value() || !info.error().notFound();
  };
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
                    profiles(),
                    volumeDevice(place().windows),
                    openVolume});
}

void collectTraces(step& s, const tracePlaces& at) {
  std::vector<started> records;
  backgroundActivity(s, at.activity, records);
  userAssist(s, at.userAssist, records);
  compatibilityCache(s, at.compatCache, records);
  std::vector<prefetchRun> runs;
  prefetch(s, at.prefetch, records, runs);
  writeLines(s, prefetchRecords, runs);

  std::vector<started> fromVolume;
  std::map<std::string, std::string> sha1ByPath;
  s.r.read([&](const recordLists& lists) {
    fromVolume = lists.volumeRuns;
    for (const amcacheEntry& e : lists.amcache)
      if (!e.Sha1.empty()) sha1ByPath.emplace(lower(e.Path), e.Sha1);
  });
  addVolumeRuns(fromVolume, records);

  newestFirst(records);
  std::string since = stamp(s.r.since);
  for (const std::string& line : tempStarts(records, since, place()))
    s.r.leads.add("medium", tempTitle, tempWhy, startedFile, line);
  for (const std::string& line : goneRuns(records, since, onDiskCheck(s, at), sha1ByPath))
    s.r.leads.add("high", goneTitle, goneWhy, startedFile, line);
  std::set<std::string> services;
  for (const started& r : records)
    if (remoteService(r.Path) && services.insert(lower(r.Path)).second)
      s.r.leads.add("medium", serviceTitle, serviceWhy, startedFile,
                    (r.Time.empty() ? "" : r.Time + " ") + r.Source + " " + r.Path);
  writeLines(s, startedFile, records);
  s.r.publish(s.name, [&](recordLists& lists) {
    lists.runs = records;
    lists.prefetch = runs;
  });

  std::vector<download> downloads;
  for (const profile& p : at.users)
    for (const char* folder : {"Downloads", "Desktop", "Documents"})
      markedFiles(s, joinPath(p.dir, folder), downloads);
  writeLines(s, "traces/downloads.jsonl", downloads);

  s.say("%d started programs, %d Prefetch files, %d downloads", static_cast<int>(records.size()),
        static_cast<int>(runs.size()), static_cast<int>(downloads.size()));
}
