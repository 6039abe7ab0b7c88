#pragma once
// What services, start folders, WMI subscriptions and SSH files of the machine say, as
// plain data. Portable, so that the rules run on test data everywhere.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/autorun.h"
#include "win/profiles.h"
#include "win/regdata.h"

using timePoint = std::chrono::system_clock::time_point;

// A service or driver as its registry key describes it.
struct serviceStart {
  std::string kind;     // "service" or "driver"
  std::string image;    // ImagePath
  std::string library;  // ServiceDll of Parameters, else of the key itself
  std::string command;  // the image, then " [library]" when there is a library
  std::string user;     // ObjectName
  std::string failure;  // FailureCommand
};

// The start of one service key, from its values and those of its Parameters subkey;
// nothing when neither an image nor a library is named.
std::optional<serviceStart> serviceOf(const regMap& key, const regMap& parameters);

// Its record in the list of automatic starts; `where` is the Services key with its hive.
autorun serviceRecord(const serviceStart& start, std::string_view name, std::string_view where,
                      timePoint changed);

// What the service rules know of the machine.
struct serviceMachine {
  std::string windows;    // the Windows folder, any case
  std::string driveRoot;  // the system drive root with its backslash, any case
  timePoint since;        // the start of the collection window
};

struct serviceFinding {
  std::string level, title, why, evidence;
  std::string sampleName;  // a sample of the program is wanted under this name; "" for none
};

// The one lead a service deserves, by the first rule that holds. `program` is the program
// it starts, expanded and lower-cased, "" when its commands name no drive path.
std::optional<serviceFinding> judgeService(std::string_view name, const serviceStart& start,
                                           std::string_view program, timePoint changed,
                                           const serviceMachine& at);

// Hands the service keys to `one` in turn, asking `over` before each, and counts those
// that `one` recorded. A stop ends the walk; what was recorded stays.
int walkServices(const std::vector<regSubkey>& keys, const std::function<bool()>& over,
                 const std::function<bool(const regSubkey&)>& one);

// The programs of the WMI consumer lines of PowerShell's listing, trimmed, at most 50.
std::vector<std::string> consumerValues(std::string_view listing);

struct startFolder {
  std::string path;
  std::string user;  // empty for the folder of all users
  bool operator==(const startFolder&) const = default;
};

// The all-users start folder on the system drive and each profile's own, in order of
// their paths; a folder named by two profiles belongs to the later one.
std::vector<startFolder> startFolderList(std::string_view driveRoot, const std::vector<profile>& profiles);

// The package name of a start-folder file's copy: the all-users folder's files lie directly
// in autoruns/startup/, a user's in a folder named after the user.
std::string startEntryName(std::string_view user, std::string_view fileName);

// True when the path's extension is ".lnk" in any case.
bool isShortcut(std::string_view path);

struct fileCopy {
  std::string path;   // on the machine
  std::string entry;  // in the package
  bool operator==(const fileCopy&) const = default;
};

// The SSH server's configuration and key list, then each profile's authorized_keys.
std::vector<fileCopy> sshCopies(std::string_view driveRoot, const std::vector<profile>& profiles);
