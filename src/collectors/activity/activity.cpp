#include "collectors/activity/activity.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "base/plain.h"
#include "base/text.h"
#include "collect/machinefiles.h"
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
// A recycle bin record is under 1 KiB.
constexpr int64_t deletedRecordLargest = int64_t{64} << 10;
constexpr int deletedRecordsPerDrive = 20000;
constexpr int64_t launchListLargest = int64_t{16} << 20;

using nameTest = std::function<bool(const std::string& lowerName)>;
using copiedFile =
    std::function<void(const std::string& path, const std::string& entry, std::span<const std::byte> bytes)>;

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
    if (then) then(path, entry, *bytes);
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
};
constexpr browserPlace browsers[] = {
    {"Chrome", "AppData\\Local\\Google\\Chrome\\User Data", "History"},
    {"Edge", "AppData\\Local\\Microsoft\\Edge\\User Data", "History"},
    {"Brave", "AppData\\Local\\BraveSoftware\\Brave-Browser\\User Data", "History"},
    {"Firefox", "AppData\\Roaming\\Mozilla\\Firefox\\Profiles", "places.sqlite"},
};

struct tally {
  int shortcuts = 0, jumpLists = 0, histories = 0, deleted = 0, launchLists = 0;
};

void userFiles(step& s, copier& copy, const profile& user, tally& found) {
  std::string name = "activity/" + short8(user.user);
  std::string recent = joinPath(user.dir, "AppData\\Roaming\\Microsoft\\Windows\\Recent");
  found.shortcuts +=
      copy.folder(recent, endingIn(".lnk"), name + "/Recent", shortcutLargest, shortcutsPerUser, {});
  found.jumpLists +=
      copy.folder(joinPath(recent, "AutomaticDestinations"), endingIn(".automaticdestinations-ms"),
                  name + "/AutomaticDestinations", jumpListLargest, jumpListsPerUser, {});
  found.jumpLists += copy.folder(joinPath(recent, "CustomDestinations"), endingIn(".customdestinations-ms"),
                                 name + "/CustomDestinations", jumpListLargest, jumpListsPerUser, {});

  int histories = 0;
  for (const browserPlace& browser : browsers) {
    std::string profiles = joinPath(user.dir, browser.profiles);
    for (const std::string& folder : copy.subfolders(profiles)) {
      if (s.over()) return;
      if (histories >= historiesPerUser) {
        s.warn("%s: the histories of more than %d browser profiles were left out", user.dir.c_str(),
               historiesPerUser);
        return;
      }
      std::string database = joinPath(joinPath(profiles, folder), browser.database);
      std::string entry = name + "/" + browser.name + "/" + folder + "/" + browser.database;
      if (!copy.file(database, entry, historyLargest, {})) continue;
      for (const char* log : {"-wal", "-journal"})
        copy.file(database + log, entry + log, historyLogLargest, {});
      ++histories;
    }
  }
  found.histories += histories;
}

void recycleBin(step& s, copier& copy, const std::string& driveRoot, tally& found) {
  std::string bin = joinPath(driveRoot, "$Recycle.Bin");
  // "C" for "C:\"; a root without a letter (a test's folder) by its last name.
  std::string drive =
      driveRoot.size() >= 2 && driveRoot[1] == ':' ? driveRoot.substr(0, 1) : short8(driveRoot);
  int records = 0;
  for (const std::string& sid : copy.subfolders(bin)) {
    if (s.over()) return;
    records += copy.folder(joinPath(bin, sid), [](const std::string& n) { return n.starts_with("$i"); },
                           "activity/recycle-bin/" + drive + "/" + sid, deletedRecordLargest,
                           deletedRecordsPerDrive - records, {});
  }
  found.deleted += records;
}

}  // namespace

void collectUserActivity(step& s, const activityPlaces& at) {
  machineFiles files(s, at.driveRoot, at.device, at.open);
  copier copy(s, files);
  tally found;
  for (const profile& user : at.users) {
    if (s.over()) break;
    userFiles(s, copy, user, found);
  }
  for (const std::string& root : at.driveRoots) {
    if (s.over()) break;
    recycleBin(s, copy, root, found);
  }
  std::string pca = joinPath(at.windows, "appcompat\\pca");
  found.launchLists += copy.folder(pca,
                                   [](const std::string& n) {
                                     return n == "pcaapplaunchdic.txt" ||
                                            (n.starts_with("pcageneraldb") && n.ends_with(".txt"));
                                   },
                                   "activity/pca", launchListLargest, 8, {});
  s.say("%d shortcuts, %d jump lists, %d browser histories, %d deleted files, %d launch lists",
        found.shortcuts, found.jumpLists, found.histories, found.deleted, found.launchLists);
}
