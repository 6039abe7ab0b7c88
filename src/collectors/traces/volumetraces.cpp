#include "collectors/traces/volumetraces.h"

#include <chrono>
#include <map>
#include <memory>
#include <optional>

#include "base/plain.h"
#include "base/stamp.h"
#include "base/text.h"
#include "collect/lines.h"
#include "collect/machinefiles.h"
#include "collect/readfile.h"
#include "collectors/traces/amcache.h"
#include "collectors/traces/programrules.h"
#include "collectors/traces/srum.h"
#include "collectors/traces/userhives.h"
#include "engine/run.h"
#include "engine/step.h"
#include "package/bundle.h"
#include "package/deflatedtext.h"
#include "package/jsonout.h"
#include "records/amcacheentry.h"
#include "records/srumrow.h"
#include "sys/file.h"

namespace {

// A hive is read whole into memory, with its logs; the largest real ones (a server's
// SOFTWARE) stay well below these.
constexpr int64_t hiveLargest = int64_t{512} << 20;
constexpr int64_t logLargest = int64_t{256} << 20;
// The rows of the resource usage database wait in memory, deflated, until they are written;
// a server's database of a gigabyte gives about a gigabyte of rows, a tenth of that
// deflated, and beyond this bound the rest is left out with a note.
constexpr size_t srumDeflatedLargest = size_t{64} << 20;

const char* const amcacheFile = "traces/amcache.jsonl";
// The AI folder takes the first of the network rows, as many as its files hold.
constexpr size_t networkRowsForAI = 20'000;

const char* const sentTitle = "Program that sent much data";
const char* const sentWhy =
    "A program in a folder that users can write sent 100 MiB or more: check whether it moved data out.";
const char* const serviceTitle = "Remote execution service that ran";
const char* const serviceWhy =
    "Someone ran a program on this machine from another one. Find who, from where, and what ran.";

struct hiveFiles {
  std::vector<std::byte> hive;
  std::vector<std::vector<std::byte>> logs;
};

std::optional<hiveFiles> readHive(machineFiles& files, const std::string& path) {
  auto hive = files.whole(path, hiveLargest);
  if (!hive) return std::nullopt;
  hiveFiles got{std::move(*hive), {}};
  for (const char* log : {".LOG1", ".LOG2"})
    if (auto bytes = files.whole(path + log, logLargest)) got.logs.push_back(std::move(*bytes));
  return got;
}

void noteAll(step& s, const std::string& file, const std::vector<std::string>& notes) {
  for (const std::string& note : notes) s.warn("%s: %s", file.c_str(), note.c_str());
}

std::string userOfSid(const std::string& sid, const std::vector<profile>& users) {
  for (const profile& p : users)
    if (!p.sid.empty() && lower(p.sid) == lower(sid)) return p.user;
  return sid;
}

}  // namespace

void collectVolumeTraces(step& s, const volumeTracePlaces& at) {
  machineFiles files(s, at.at.driveRoot, at.device, at.open);
  std::vector<started> runs;

  std::string system = joinPath(joinPath(at.at.system, "config"), "SYSTEM");
  if (auto hive = readHive(files, system)) {
    std::vector<std::string> notes;
    for (started& r : activityFromHive(hive->hive, hive->logs, notes)) {
      r.User = userOfSid(r.User, at.users);
      runs.push_back(std::move(r));
    }
    noteAll(s, system, notes);
  }
  for (const profile& p : at.users) {
    if (s.over()) break;
    std::string ntuser = joinPath(p.dir, "NTUSER.DAT");
    auto hive = readHive(files, ntuser);
    if (!hive) continue;
    std::vector<std::string> notes;
    for (started& r : userAssistFromHive(hive->hive, hive->logs, p.user, notes)) runs.push_back(std::move(r));
    noteAll(s, ntuser, notes);
  }

  std::vector<amcacheEntry> amcache;
  std::string amcachePath = joinPath(at.at.windows, "AppCompat\\Programs\\Amcache.hve");
  if (auto hive = s.over() ? std::nullopt : readHive(files, amcachePath)) {
    std::vector<std::string> notes;
    amcache = amcacheEntries(hive->hive, hive->logs, notes);
    noteAll(s, amcachePath, notes);
    writeLines(s, amcacheFile, amcache);
  }
  for (const amcacheEntry& e : amcache)
    if (remoteService(e.Path)) s.r.leads.add("medium", serviceTitle, serviceWhy, amcacheFile, e.Path);

  boundedLines network(srumDeflatedLargest), resources(srumDeflatedLargest);
  std::vector<srumNetwork> networkRows;
  std::string srumPath = joinPath(at.at.system, "sru\\SRUDB.dat");
  if (auto db = s.over() ? nullptr : files.access(srumPath)) {
    bigSenders senders(stamp(s.r.since), at.at.windows);
    std::vector<std::string> notes = readSrum(
        *db,
        [&](const srumNetwork& row) {
          senders.add(row.App, row.Time, row.BytesSent);
          network.add(row);
          if (networkRows.size() < networkRowsForAI) networkRows.push_back(row);
        },
        [&](const srumResources& row) { resources.add(row); });
    noteAll(s, srumPath, notes);
    network.write(s, srumNetworkFile);
    resources.write(s, srumResourcesFile);
    for (const std::string& line : senders.lines(muchSent))
      s.r.leads.add("medium", sentTitle, sentWhy, srumNetworkFile, line);
  }

  size_t fromHives = runs.size(), entries = amcache.size();
  s.r.publish(s.name, [&](recordLists& lists) {
    lists.volumeRuns = std::move(runs);
    lists.amcache = std::move(amcache);
    lists.network = std::move(networkRows);
  });
  s.say("%zu runs from the hives, %zu Amcache entries, %zu SRUM rows", fromHives, entries,
        network.count() + resources.count());
}
