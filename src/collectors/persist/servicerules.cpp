#include "collectors/persist/servicerules.h"

#include <map>

#include "base/stamp.h"
#include "base/text.h"
#include "collect/fixedpatterns.h"
#include "collect/patterns.h"
#include "collect/writable.h"
#include "win/paths.h"

namespace {

const fixedPattern commandInterpreter{
    "command interpreter service", R"((?i)^(?:%comspec%|(?:[a-z]:\\windows\\system32\\)?cmd(?:\.exe)?)\s)"};
// The local administrative share, the admin share, PsExec's own service, or a program of
// eight letters directly in the Windows folder, as PsExec-like tools name their services.
const fixedPattern remoteExecution{
    "remote execution service",
    R"((?i)\\\\127\.0\.0\.1\\|\\admin\$\\|psexesvc|^"?(?:%systemroot%|[a-z]:\\windows)\\[a-z]{8}\.exe"?$)"};
const fixedPattern consumerLine{
    "WMI consumer line",
    R"((?m)^(?:CommandLineTemplate|ExecutablePath|ScriptText|ScriptFileName)\s*:\s*(\S.*)$)"};

constexpr size_t commandChars = 2000;
constexpr size_t consumersKept = 50;
constexpr int serviceTypeLeast = 4;  // lower types are kernel and file system drivers

constexpr std::string_view serviceWhy = "Services run with full rights.";
constexpr std::string_view writableWhy =
    "Anyone who can replace that file gets full rights, and malware installs itself like this.";
constexpr std::string_view remoteWhy =
    "PsExec and attack tools install services with such names and commands. Administrators use them too.";
constexpr std::string_view unusualWhy = "Check which program installed it.";

std::string lastElement(std::string_view path) {
  size_t cut = path.find_last_of("\\/");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string joinWindows(std::string_view folder, std::string_view rest) {
  std::string path(folder);
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  return path + std::string(rest);
}

}  // namespace

std::optional<serviceStart> serviceOf(const regMap& key, const regMap& parameters) {
  serviceStart start;
  start.image = regText(key, "imagepath");
  start.library = regText(parameters, "servicedll");
  if (start.library.empty()) start.library = regText(key, "servicedll");
  if (start.image.empty() && start.library.empty()) return std::nullopt;
  auto type = key.find("type");
  start.kind = type != key.end() && type->second.number >= serviceTypeLeast ? "service" : "driver";
  start.command = start.image;
  if (!start.library.empty()) start.command += " [" + start.library + "]";
  start.user = regText(key, "objectname");
  start.failure = regText(key, "failurecommand");
  return start;
}

autorun serviceRecord(const serviceStart& start, std::string_view name, std::string_view where,
                      timePoint changed) {
  return {start.kind,
          validUTF8(where),
          validUTF8(name),
          shortText(start.command, commandChars),
          validUTF8(start.user),
          stamp(changed)};
}

std::optional<serviceFinding> judgeService(std::string_view name, const serviceStart& start,
                                           std::string_view program, timePoint changed,
                                           const serviceMachine& at) {
  std::string evidence =
      strf("%s (%s), changed %s", std::string(name).c_str(), start.command.c_str(), stamp(changed).c_str());
  bool recent = changed > at.since;

  std::string reason = badCommand(start.command);
  if (reason.empty()) reason = badCommand(start.failure);
  if (!reason.empty())
    return serviceFinding{"high", "Service that " + reason, std::string(serviceWhy), evidence};

  std::string folderClass = writable(program, at.windows);
  if (folderClass == "temp" || folderClass == "user")
    return serviceFinding{"high", "Service or driver from a folder that normal users can write to",
                          std::string(writableWhy), evidence, "service-" + lastElement(program)};

  if (commandInterpreter.found(start.image) || (remoteExecution.found(start.image) && recent))
    return serviceFinding{"medium", "Service that looks like a remote execution tool", std::string(remoteWhy),
                          evidence};

  if (recent && start.kind == "service" && !program.empty() && !startsWith(program, lower(at.windows)) &&
      !startsWith(program, lower(at.driveRoot) + "program files"))
    return serviceFinding{"medium", "Recent service from an unusual folder", std::string(unusualWhy),
                          evidence};
  return std::nullopt;
}

int walkServices(const std::vector<regSubkey>& keys, const std::function<bool()>& over,
                 const std::function<bool(const regSubkey&)>& one) {
  int recorded = 0;
  for (const regSubkey& key : keys) {
    if (over()) break;
    if (one(key)) ++recorded;
  }
  return recorded;
}

std::vector<std::string> consumerValues(std::string_view listing) {
  std::vector<std::string> values;
  const re2::RE2& re = consumerLine.re();
  re2::StringPiece text(listing.data(), listing.size()), group[2];
  size_t at = 0;
  while (values.size() < consumersKept && at <= listing.size() &&
         re.Match(text, at, listing.size(), re2::RE2::UNANCHORED, group, 2)) {
    values.push_back(trimmed(std::string_view(group[1].data(), group[1].size())));
    size_t end = static_cast<size_t>(group[0].data() + group[0].size() - listing.data());
    // A match always holds a name and a colon, so the search moves on.
    at = end;
  }
  return values;
}

std::vector<startFolder> startFolderList(std::string_view driveRoot, const std::vector<profile>& profiles) {
  std::map<std::string, std::string> users;
  users[joinWindows(driveRoot, R"(ProgramData\Microsoft\Windows\Start Menu\Programs\Startup)")] = "";
  for (const profile& p : profiles)
    users[joinWindows(p.dir, R"(AppData\Roaming\Microsoft\Windows\Start Menu\Programs\Startup)")] = p.user;
  std::vector<startFolder> folders;
  for (auto& [path, user] : users) folders.push_back({path, user});
  return folders;
}

std::string startEntryName(std::string_view user, std::string_view fileName) {
  std::string part = short8(user);
  return "autoruns/startup/" + (part.empty() ? "" : part + "/") + std::string(fileName) + ".sample";
}

bool isShortcut(std::string_view path) {
  size_t element = path.find_last_of("\\/");
  size_t point = path.find_last_of('.');
  if (point == std::string_view::npos || (element != std::string_view::npos && point < element)) return false;
  return lower(path.substr(point)) == ".lnk";
}

std::vector<fileCopy> sshCopies(std::string_view driveRoot, const std::vector<profile>& profiles) {
  std::vector<fileCopy> copies = {
      {joinWindows(driveRoot, R"(ProgramData\ssh\sshd_config)"), "users/ssh/sshd_config"},
      {joinWindows(driveRoot, R"(ProgramData\ssh\administrators_authorized_keys)"),
       "users/ssh/administrators_authorized_keys"},
  };
  for (const profile& p : profiles)
    copies.push_back(
        {joinWindows(p.dir, R"(.ssh\authorized_keys)"), "users/ssh-" + short8(p.user) + "/authorized_keys"});
  return copies;
}
