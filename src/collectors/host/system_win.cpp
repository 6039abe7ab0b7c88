#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/stamp.h"
#include "collect/cmd.h"
#include "collect/lines.h"
#include "collectors/host/system.h"
#include "collectors/host/systemrules.h"
#include "engine/run.h"
#include "engine/step.h"
#include "package/bundle.h"
#include "win/registry.h"

using namespace std::chrono_literals;

namespace {

const systemKeys machineKeys = {
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
    "SYSTEM\\CurrentControlSet\\Enum\\USBSTOR",
    "SYSTEM\\CurrentControlSet\\Control\\SecurityProviders\\WDigest",
    "SYSTEM\\CurrentControlSet\\Control\\Lsa",
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System",
};

// Values of one key, with a note when its bounds left some out: a hostile key must not
// hide that it was read only in part.
regValueMap valuesNoted(step& s, HKEY root, const char* rootName, const regPath& key, REGSAM view) {
  regValueMap values = regValues(root, key, view);
  if (std::string left = values.leftOut(); !left.empty())
    s.warn("%s\\%s: %s", rootName, key.text().c_str(), left.c_str());
  return values;
}

void readUninstall(step& s, HKEY root, const char* rootName, const regPath& key, REGSAM view,
                   std::vector<program>& programs) {
  for (const regSubkey& entry : regKeys(root, key, view)) {
    if (s.over()) return;
    auto p = uninstallEntry(valuesNoted(s, root, rootName, key / entry, view), entry.written);
    if (p) programs.push_back(std::move(*p));
  }
}

std::vector<program> installedPrograms(step& s, const regPath& uninstall) {
  std::vector<program> programs;
  readUninstall(s, HKEY_LOCAL_MACHINE, "HKLM", uninstall, KEY_WOW64_64KEY, programs);
  readUninstall(s, HKEY_LOCAL_MACHINE, "HKLM", uninstall, KEY_WOW64_32KEY, programs);
  for (const regSubkey& hive : regKeys(HKEY_USERS, regPath(), 0))
    readUninstall(s, HKEY_USERS, "HKU", regPath() / hive / uninstall.text(), 0, programs);
  return programs;
}

using usbDisk = std::map<std::string, std::string>;

std::vector<usbDisk> usbDisks(step& s, const regPath& usbStorage) {
  std::vector<usbDisk> disks;
  for (const regSubkey& device : regKeys(HKEY_LOCAL_MACHINE, usbStorage, view64))
    for (const regSubkey& serial : regKeys(HKEY_LOCAL_MACHINE, usbStorage / device, view64)) {
      if (s.over()) return disks;
      regMap values = valuesNoted(s, HKEY_LOCAL_MACHINE, "HKLM", usbStorage / device / serial, view64);
      disks.push_back({{"device", device.name},
                       {"key_changed", stamp(serial.written)},
                       {"name", regText(values, "friendlyname")},
                       {"serial", serial.name}});
    }
  return disks;
}

}  // namespace

void stepSystem(step& s) { collectSystem(s, machineKeys); }

void collectSystem(step& s, const systemKeys& keys) {
  status described = s.r.b ? s.r.b->json("system.json", s.r.host) : fail("no package is open");
  if (!described) s.warn("%s", described.error().text().c_str());
  save(s, "system/systeminfo.txt", 90s, "systeminfo", {});
  save(s, "system/drivers.csv", 60s, "driverquery", {"/v", "/fo", "csv"});

  std::vector<program> programs = installedPrograms(s, keys.uninstall);
  writeLines(s, "system/programs.jsonl", programs);
  for (const systemFinding& f : remoteControlFindings(programs))
    s.r.leads.add(f.level, f.title, f.why, f.file, f.evidence);

  writeLines(s, "system/usb-disks.jsonl", usbDisks(s, keys.usbStorage));

  for (const systemFinding& f :
       settingFindings(valuesNoted(s, HKEY_LOCAL_MACHINE, "HKLM", keys.wdigest, view64),
                       valuesNoted(s, HKEY_LOCAL_MACHINE, "HKLM", keys.lsa, view64),
                       valuesNoted(s, HKEY_LOCAL_MACHINE, "HKLM", keys.policies, view64)))
    s.r.leads.add(f.level, f.title, f.why, f.file, f.evidence);

  s.say("%s, %d programs", s.r.host.Version.c_str(), static_cast<int>(programs.size()));
}
