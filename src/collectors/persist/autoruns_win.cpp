#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "base/text.h"
#include "collect/filehash.h"
#include "collectors/persist/autorunrules.h"
#include "collectors/persist/autoruns.h"
#include "collectors/persist/services.h"
#include "collectors/persist/startrecord.h"
#include "engine/run.h"
#include "engine/step.h"
#include "sys/file.h"
#include "win/paths.h"
#include "win/profiles.h"
#include "win/registry.h"

namespace {

constexpr std::string_view leadFile = "autoruns.jsonl";
constexpr std::string_view ifeoKey =
    "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options";
constexpr std::string_view silentExitKey =
    "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\SilentProcessExit";

// Services and drivers, start folders, WMI subscriptions and SSH files, read in this order
// once the registry places are done. Gives the count of service and driver records.
int laterSources(step& s) {
  int services = servicesAndDrivers(s);
  startFolders(s);
  wmiSubscriptions(s);
  sshFiles(s);
  return services;
}

const std::string& leadWhy(std::string_view title) {
  static const std::string changed = "This value is the same on almost every Windows. Here it is different.";
  static const std::string everyProgram = "Old security and input software uses this, and malware too.";
  return title == changedSettingTitle ? changed : everyProgram;
}

// Values of one key, with a note when its bounds left some out: a hostile key must not hide
// that it was read only in part.
regValueMap valuesNoted(step& s, HKEY root, const regPath& key, REGSAM view, const std::string& shown) {
  regValueMap values = regValues(root, key, view);
  if (std::string left = values.leftOut(); !left.empty()) s.warn("%s: %s", shown.c_str(), left.c_str());
  return values;
}

void readLocation(step& s, HKEY root, const regPath& key, const std::string& wherePrefix, REGSAM view,
                  const std::string& user, const startLocation& at) {
  std::string where = wherePrefix + std::string(at.key);
  regValueMap values = valuesNoted(s, root, key, view, where);
  if (values.empty()) return;
  regClock written = regTime(root, key, view);
  for (const locationValue& v : judgeLocation(at, values)) {
    if (!v.lead.empty())
      s.r.leads.add("high", v.lead, leadWhy(v.lead), leadFile,
                    where + " \\ " + validUTF8(v.name) + " = " + validUTF8(v.text));
    recordAutorun(s, at.kind, where, v.name, v.text, user, written);
  }
}

void machineStarts(step& s, const regPath& base) {
  for (const startLocation& at : machineLocations()) {
    regPath key = base / at.key;
    readLocation(s, HKEY_LOCAL_MACHINE, key, "HKLM\\", view64, "", at);
    if (at.key.starts_with("SOFTWARE"))
      readLocation(s, HKEY_LOCAL_MACHINE, key, "HKLM (32-bit)\\", KEY_WOW64_32KEY, "", at);
  }
}

void userStarts(step& s, const std::string& base) {
  for (const regSubkey& hive : regKeys(HKEY_USERS, regPath(), 0)) {
    // The classes hives hold file associations, none of the places read here.
    if (hive.name.ends_with("_Classes")) continue;
    std::string user = sidName(hive.name);
    for (const startLocation& at : userLocations()) {
      regPath key = base.empty() ? regPath() / hive / at.key : regPath() / hive / base / at.key;
      readLocation(s, HKEY_USERS, key, "HKU\\" + hive.name + "\\", 0, user, at);
    }
  }
}

void replacedPrograms(step& s, const regPath& base) {
  regPath options = base / ifeoKey;
  std::string where = "HKLM\\" + std::string(ifeoKey);
  // Findings of one title share one lead with the level of the first, so the tools of the
  // login screen go first: their high level must not vanish under a developer's debugger.
  std::vector<regSubkey> programs = regKeys(HKEY_LOCAL_MACHINE, options, view64);
  std::stable_partition(programs.begin(), programs.end(),
                        [](const regSubkey& program) { return isAccessibilityProgram(program.name); });
  for (const regSubkey& program : programs) {
    std::string debugger =
        regText(valuesNoted(s, HKEY_LOCAL_MACHINE, options / program, view64, where + "\\" + program.name),
                "debugger");
    if (trimmed(debugger).empty()) continue;
    s.r.leads.add(isAccessibilityProgram(program.name) ? "high" : "medium",
                  "Program that is replaced by another one",
                  "On the login screen this opens the machine to anyone. Developers use it for testing.",
                  leadFile, program.name + " starts " + validUTF8(debugger));
    recordAutorun(s, "replaced program", where, program.name, debugger, "", program.written);
  }
}

void silentExitMonitors(step& s, const regPath& base) {
  regPath monitors = base / silentExitKey;
  std::string where = "HKLM\\" + std::string(silentExitKey);
  for (const regSubkey& program : regKeys(HKEY_LOCAL_MACHINE, monitors, view64)) {
    std::string monitor =
        regText(valuesNoted(s, HKEY_LOCAL_MACHINE, monitors / program, view64, where + "\\" + program.name),
                "monitorprocess");
    if (trimmed(monitor).empty()) continue;
    s.r.leads.add("high", "Program that starts when another one ends",
                  "Almost nobody uses this Windows feature, apart from attackers.", leadFile,
                  program.name + " starts " + validUTF8(monitor));
    recordAutorun(s, "after a program ends", where, program.name, monitor, "", program.written);
  }
}

std::string sha256Of(step& s, const std::string& path) {
  auto info = statPath(longPath(path));
  if (!info || !info->regular) return "";
  return hash(s.r, path, *info).SHA256;
}

// The old sticky-keys trick: a copy of cmd.exe under a tool's name needs no registry at all.
void replacedLoginTools(step& s, const std::string& systemFolder) {
  std::string shell = sha256Of(s, joinPath(systemFolder, "cmd.exe"));
  if (shell.empty()) return;
  for (std::string_view tool : loginScreenTools()) {
    std::string path = joinPath(systemFolder, std::string(tool));
    if (sha256Of(s, path) == shell)
      s.r.leads.add("high", "Login screen tool that was replaced by the command line",
                    "Anyone at the login screen, also over remote desktop, gets full control.", leadFile,
                    path);
  }
}

}  // namespace

void stepAutoruns(step& s) { collectAutoruns(s, {regPath(), "", place().system}, laterSources); }

void collectAutoruns(step& s, const autorunPlaces& at, const laterStarts& later) {
  machineStarts(s, at.machineBase);
  userStarts(s, at.userBase);
  replacedPrograms(s, at.machineBase);
  silentExitMonitors(s, at.machineBase);
  replacedLoginTools(s, at.systemFolder);
  int services = later ? later(s) : 0;

  size_t entries = 0;
  s.r.publish(s.name, [&](recordLists& l) {
    sortStarts(l.autoruns);
    entries = l.autoruns.size();
  });
  s.say("%d entries, %d of them services and drivers", static_cast<int>(entries), services);
}
