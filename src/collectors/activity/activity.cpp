#include "collectors/activity/activity.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "access/jumplist.h"
#include "access/pcalaunch.h"
#include "access/recyclebin.h"
#include "access/shortcut.h"
#include "base/filetime.h"
#include "base/plain.h"
#include "base/stamp.h"
#include "base/text.h"
#include "collect/lines.h"
#include "collect/machinefiles.h"
#include "collectors/activity/browserhistory.h"
#include "collectors/activity/deletedrecord.h"
#include "collectors/activity/deletedrules.h"
#include "collectors/activity/downloadrules.h"
#include "collectors/activity/openedrecord.h"
#include "collectors/activity/openedrules.h"
#include "collectors/activity/pcarecords.h"
#include "collectors/traces/tracerules.h"
#include "engine/run.h"
#include "engine/step.h"
#include "package/bundle.h"
#include "sys/file.h"
#include "win/paths.h"

namespace {

// A shortcut is a few KiB; Recent keeps a few hundred of them. A jump list holds a program's
// last hundred or so files.
constexpr int64_t shortcutLargest = int64_t{1} << 20;
constexpr int shortcutsPerUser = 5000;
constexpr int64_t jumpListLargest = int64_t{16} << 20;
constexpr int jumpListsPerUser = 1000;
// A history of years of browsing is some hundreds of MiB; its log is a few MiB.
constexpr int64_t historyLargest = int64_t{512} << 20;
constexpr int64_t historyLogLargest = int64_t{256} << 20;
constexpr int historiesPerUser = 64;
// The visits of every history, deflated in memory until written: some million visits.
constexpr size_t visitsDeflatedLargest = size_t{64} << 20;
// The AI folder takes the first of them, as many as its files hold.
constexpr size_t visitsForAI = 20'000;
// A recycle bin record is under 1 KiB.
constexpr int64_t deletedRecordLargest = int64_t{64} << 10;
constexpr int deletedRecordsPerDrive = 20000;
// With -full the deleted files themselves come too, as far as these allow.
constexpr int64_t deletedContentLargest = int64_t{64} << 20;
constexpr int deletedContentsPerDrive = 200;
constexpr int64_t launchListLargest = int64_t{pcaBytesMax};

using nameTest = std::function<bool(const std::string& lowerName)>;
// A copied file's path on the machine, its time of change when the system gives one, and its bytes.
// The bytes may be moved away.
using copiedFile = std::function<void(const std::string& path, std::optional<fileTime> modified,
                                      std::vector<std::byte>& bytes)>;

// Files read whole into memory, kept in the package under the given entry name and handed
// on to their reader.
class copier {
 public:
  copier(step& s, machineFiles& files) : s_(s), files_(files) {}

  // One file; false when it is missing or could not be read (with a note).
  bool file(const std::string& path, const std::string& entry, int64_t largest, const copiedFile& then) {
    auto bytes = files_.wholeSystemFirst(path, largest);
    if (!bytes) return false;
    auto info = statPath(path);
    std::optional<fileTime> modified;
    if (info) modified = info->modified;
    status kept = s_.r.b ? s_.r.b->bytesOf(entry, path, modified, *bytes) : fail("no package is open");
    if (!kept) s_.warn("%s: %s", entry.c_str(), kept.error().text().c_str());
    if (then) then(path, modified, *bytes);
    return true;
  }

  // The files right in `folder` whose lower-case names pass `wanted`, at most `most`, under
  // packageFolder; gives how many were copied.
  int folder(const std::string& folder, const nameTest& wanted, const std::string& packageFolder,
             int64_t largest, int most, const copiedFile& then) {
    auto listing = readFolder(pathOf(folder));
    if (!listing) {
      if (!listing.error().notFound()) s_.warn("%s: %s", folder.c_str(), plain(listing.error()).c_str());
      return 0;
    }
    if (listing->brokeOff) s_.warn("%s: %s", folder.c_str(), plain(*listing->brokeOff).c_str());
    int count = 0, passed = 0;
    for (const folderEntry& entry : listing->entries) {
      if (s_.over()) break;
      if (entry.infoError || !entry.info.regular || !wanted(lower(entry.name))) continue;
      if (count >= most) {
        ++passed;
        continue;
      }
      if (file(joinPath(folder, entry.name), packageFolder + "/" + entry.name, largest, then)) ++count;
    }
    if (passed > 0)
      s_.warn("%s: %d more files were left out past the first %d", folder.c_str(), passed, most);
    return count;
  }

  // The subfolders of `folder`, by name.
  std::vector<std::string> subfolders(const std::string& folder) {
    std::vector<std::string> names;
    auto listing = readFolder(pathOf(folder));
    if (!listing) {
      if (!listing.error().notFound()) s_.warn("%s: %s", folder.c_str(), plain(listing.error()).c_str());
      return names;
    }
    for (const folderEntry& entry : listing->entries)
      if (!entry.infoError && entry.info.directory && !entry.info.link) names.push_back(entry.name);
    return names;
  }

 private:
  step& s_;
  machineFiles& files_;
};

nameTest endingIn(std::string ending) {
  return [ending = lower(ending)](const std::string& name) { return name.ends_with(ending); };
}

// The browsers whose history is read: where each keeps its profiles under a user's folder,
// and the database's name in each profile.
struct browserPlace {
  const char* name;
  const char* profiles;
  const char* database;
  decltype(&readChromiumHistory) read;
};
const browserPlace browsers[] = {
    {"Chrome", "AppData\\Local\\Google\\Chrome\\User Data", "History", readChromiumHistory},
    {"Edge", "AppData\\Local\\Microsoft\\Edge\\User Data", "History", readChromiumHistory},
    {"Brave", "AppData\\Local\\BraveSoftware\\Brave-Browser\\User Data", "History", readChromiumHistory},
    {"Firefox", "AppData\\Roaming\\Mozilla\\Firefox\\Profiles", "places.sqlite", readFirefoxPlaces},
};

struct tally {
  int shortcuts = 0, jumpLists = 0, histories = 0, deleted = 0, launchLists = 0;
};

// What the readers made of the copied files, written when every file is read.
struct readings {
  boundedLines visits{visitsDeflatedLargest};
  std::vector<browserVisit> visitsForAI;
  std::vector<browserDownload> downloads;
  std::vector<fileOpened> opened;  // from the shortcuts in Recent
  std::vector<fileOpened> jumped;  // from the jump lists
  std::vector<deletedFile> deleted;
  std::vector<pcaLaunch> launches;
};

void noteAll(step& s, const std::string& file, const std::vector<std::string>& notes) {
  for (const std::string& note : notes) s.warn("%s: %s", file.c_str(), note.c_str());
}

// The history databases of one user's browsers, copied and read with their logs; gives how
// many there were.
int browserHistories(step& s, copier& copy, const profile& user, const std::string& name, readings& read) {
  int histories = 0;
  for (const browserPlace& browser : browsers) {
    std::string profiles = joinPath(user.dir, browser.profiles);
    for (const std::string& folder : copy.subfolders(profiles)) {
      if (s.over()) return histories;
      if (histories >= historiesPerUser) {
        s.warn("%s: the histories of more than %d browser profiles were left out", user.dir.c_str(),
               historiesPerUser);
        return histories;
      }
      std::string database = joinPath(joinPath(profiles, folder), browser.database);
      std::string entry = name + "/" + browser.name + "/" + folder + "/" + browser.database;
      std::vector<std::byte> main, log;
      auto keep = [](std::vector<std::byte>& into) {
        return [&into](const std::string&, std::optional<fileTime>, std::vector<std::byte>& bytes) {
          into = std::move(bytes);
        };
      };
      if (!copy.file(database, entry, historyLargest, keep(main))) continue;
      copy.file(database + "-wal", entry + "-wal", historyLogLargest, keep(log));
      copy.file(database + "-journal", entry + "-journal", historyLogLargest, {});
      historyRead got =
          browser.read(std::move(main), log, {browser.name, folder, user.user, database}, s.token(), {});
      for (const std::string& note : got.notes) s.warn("%s", note.c_str());
      for (browserVisit& v : got.visits) {
        read.visits.add(v);
        if (read.visitsForAI.size() < visitsForAI) read.visitsForAI.push_back(std::move(v));
      }
      for (browserDownload& d : got.downloads) read.downloads.push_back(std::move(d));
      ++histories;
    }
  }
  return histories;
}

void userFiles(step& s, copier& copy, const profile& user, tally& found, readings& read) {
  std::string name = "activity/" + short8(user.user);
  std::string recent = joinPath(user.dir, "AppData\\Roaming\\Microsoft\\Windows\\Recent");
  found.shortcuts += copy.folder(
      recent, endingIn(".lnk"), name + "/Recent", shortcutLargest, shortcutsPerUser,
      [&](const std::string& path, std::optional<fileTime> modified, std::vector<std::byte>& bytes) {
        auto link = readShortcut(bytes);
        if (!link) {
          s.warn("%s: %s", path.c_str(), plain(link.error()).c_str());
          return;
        }
        noteAll(s, path, link->notes);
        // Windows writes the shortcut again each time its file is opened.
        read.opened.push_back(
            openedRecord(*link, user.user, baseName(path), modified ? stamp(*modified) : std::string()));
      });
  // A jump list is named after its program's application id; each entry is a shortcut, with
  // the time the automatic list's index says it was last opened.
  auto jumpList = [&](decltype(&readAutomaticJumpList) readList) {
    return [&, readList](const std::string& path, std::optional<fileTime>, std::vector<std::byte>& bytes) {
      auto list = readList(bytes);
      if (!list) {
        s.warn("%s: %s", path.c_str(), plain(list.error()).c_str());
        return;
      }
      noteAll(s, path, list->notes);
      std::string file = baseName(path);
      for (const jumpListEntry& e : list->entries) {
        fileOpened o = openedRecord(e.link, user.user, e.stream.empty() ? file : file + ":" + e.stream,
                                    filetimeText(e.accessed));
        o.App = lower(file.substr(0, file.find('.')));
        if (o.Target.empty()) o.Target = e.path;
        read.jumped.push_back(std::move(o));
      }
    };
  };
  found.jumpLists += copy.folder(joinPath(recent, "AutomaticDestinations"),
                                 endingIn(".automaticdestinations-ms"), name + "/AutomaticDestinations",
                                 jumpListLargest, jumpListsPerUser, jumpList(readAutomaticJumpList));
  found.jumpLists += copy.folder(joinPath(recent, "CustomDestinations"), endingIn(".customdestinations-ms"),
                                 name + "/CustomDestinations", jumpListLargest, jumpListsPerUser,
                                 jumpList(readCustomJumpList));

  found.histories += browserHistories(s, copy, user, name, read);
}

void recycleBin(step& s, copier& copy, const std::string& driveRoot, tally& found, readings& read) {
  std::string bin = joinPath(driveRoot, "$Recycle.Bin");
  // "C" for "C:\"; a root without a letter (a test's folder) by its last name.
  std::string drive =
      driveRoot.size() >= 2 && driveRoot[1] == ':' ? driveRoot.substr(0, 1) : short8(driveRoot);
  int records = 0;
  for (const std::string& sid : copy.subfolders(bin)) {
    if (s.over()) return;
    std::string folder = joinPath(bin, sid), packageFolder = "activity/recycle-bin/" + drive + "/" + sid;
    records += copy.folder(
        folder, [](const std::string& n) { return n.starts_with("$i"); }, packageFolder, deletedRecordLargest,
        deletedRecordsPerDrive - records,
        [&](const std::string& path, std::optional<fileTime>, std::vector<std::byte>& bytes) {
          auto record = readRecycleRecord(bytes);
          if (!record) {
            s.warn("%s: %s", path.c_str(), plain(record.error()).c_str());
            return;
          }
          noteAll(s, path, record->notes);
          read.deleted.push_back(deletedRecord(*record, path));
        });
    // The deleted files themselves are evidence too, and can be large: only when asked.
    if (s.r.o.full)
      copy.folder(folder, [](const std::string& n) { return n.starts_with("$r"); }, packageFolder,
                  deletedContentLargest, deletedContentsPerDrive, {});
  }
  found.deleted += records;
}

// The runs that the traces steps found, with the launches the compatibility assistant keeps,
// against the downloads.
void downloadsThatRan(step& s, const readings& read, const std::string& since) {
  std::vector<started> runs;
  s.r.read([&](const recordLists& lists) { runs = lists.runs; });
  for (const pcaLaunch& launch : read.launches) runs.push_back({pcaSource, launch.Path, launch.Time, "", 0});
  downloadedThenRan(s.r.leads, read.downloads, runs, since);
}

}  // namespace

void collectUserActivity(step& s, const activityPlaces& at) {
  machineFiles files(s, at.driveRoot, at.device, at.open);
  copier copy(s, files);
  tally found;
  readings read;
  for (const profile& user : at.users) {
    if (s.over()) break;
    userFiles(s, copy, user, found, read);
  }
  for (const std::string& root : at.driveRoots) {
    if (s.over()) break;
    recycleBin(s, copy, root, found, read);
  }
  std::string pca = joinPath(at.windows, "appcompat\\pca");
  found.launchLists += copy.folder(
      pca,
      [](const std::string& n) {
        return n == "pcaapplaunchdic.txt" || (n.starts_with("pcageneraldb") && n.ends_with(".txt"));
      },
      "activity/pca", launchListLargest, 8,
      [&](const std::string& path, std::optional<fileTime>, std::vector<std::byte>& bytes) {
        std::string name = baseName(path);
        pcaFile f = lower(name) == "pcaapplaunchdic.txt" ? readPcaLaunchList(bytes) : readPcaGeneralDb(bytes);
        noteAll(s, path, f.notes);
        for (pcaLaunch& launch : pcaRecords(f, name)) read.launches.push_back(std::move(launch));
      });

  std::string since = stamp(s.r.since);
  writeLines(s, shortcutsFile, read.opened);
  writeLines(s, jumpListsFile, read.jumped);
  // One lead for the files of both: either way, the drive or the share is what to find.
  std::vector<fileOpened> both = read.opened;
  both.insert(both.end(), read.jumped.begin(), read.jumped.end());
  for (const std::string& line : outsideLines(both, since))
    s.r.leads.add("medium", outsideTitle, outsideWhy, shortcutsFile, line);
  for (const std::string& line : remoteDesktopLines(read.jumped))
    s.r.leads.add("medium", remoteDesktopTitle, remoteDesktopWhy, jumpListsFile, line);
  read.visits.write(s, browserVisitsFile);
  writeLines(s, browserDownloadsFile, read.downloads);
  downloadsThatRan(s, read, since);
  writeLines(s, recycleBinFile, read.deleted);
  for (const std::string& line : deletedLines(read.deleted, since))
    s.r.leads.add("low", deletedTitle, deletedWhy, recycleBinFile, line);
  writeLines(s, pcaRecordsFile, read.launches);
  s.r.publish(s.name, [&](recordLists& lists) {
    lists.visits = std::move(read.visitsForAI);
    lists.downloads = std::move(read.downloads);
    lists.opened = std::move(both);
    lists.deleted = std::move(read.deleted);
  });
  s.say("%d shortcuts, %d jump lists, %d browser histories, %d deleted files, %d launch lists",
        found.shortcuts, found.jumpLists, found.histories, found.deleted, found.launchLists);
}
