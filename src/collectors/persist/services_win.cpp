#include <mutex>

#include "base/text.h"
#include "collect/cmd.h"
#include "collect/sample.h"
#include "collectors/persist/services.h"
#include "collectors/persist/startrecord.h"
#include "engine/run.h"
#include "engine/step.h"
#include "win/paths.h"
#include "win/profiles.h"
#include "win/registry.h"

using namespace std::chrono_literals;

namespace {

const regPath machineServices = R"(SYSTEM\CurrentControlSet\Services)";

constexpr auto powershellLimit = 60s;
const std::vector<std::string> powershellArgs = {
    "-NoProfile",
    "-NonInteractive",
    "-ExecutionPolicy",
    "Bypass",
    "-Command",
    "$ErrorActionPreference='SilentlyContinue'; foreach($c in "
    "'__EventFilter','__EventConsumer','__FilterToConsumerBinding'){ \"== $c\"; Get-WmiObject -Namespace "
    "root\\subscription -Class $c | Format-List * | Out-String -Width 4000 }",
};

// A hostile key must not hide that it was read only in part.
regValueMap valuesNoted(step& s, const regPath& key) {
  regValueMap values = regValues(HKEY_LOCAL_MACHINE, key, view64);
  if (std::string left = values.leftOut(); !left.empty())
    s.warn("HKLM\\%s: %s", key.text().c_str(), left.c_str());
  return values;
}

}  // namespace

int servicesAndDrivers(step& s) { return servicesAndDrivers(s, machineServices); }

int servicesAndDrivers(step& s, const regPath& services) {
  const std::string where = "HKLM\\" + services.text();
  const windowsPlace& at = place();
  const serviceMachine machine{at.windows, at.driveRoot, s.r.since};
  return walkServices(
      regKeys(HKEY_LOCAL_MACHINE, services, view64), [&] { return s.over(); },
      [&](const regSubkey& key) {
        regPath path = services / key;
        auto start = serviceOf(valuesNoted(s, path), valuesNoted(s, path / "Parameters"));
        if (!start) return false;
        s.r.publish(s.name, [&](recordLists& l) {
          l.autoruns.push_back(serviceRecord(*start, key.name, where, key.written));
        });
        std::string program = programOf(start->library);
        if (program.empty()) program = programOf(start->image);
        program = lower(expand(program));
        if (auto found = judgeService(key.name, *start, program, key.written, machine)) {
          s.r.leads.add(found->level, found->title, found->why, "autoruns.jsonl", found->evidence);
          if (!found->sampleName.empty()) sample(s, program, found->sampleName);
        }
        return true;
      });
}

void startFolders(step& s) { startFolders(s, startFolderList(place().driveRoot, profiles())); }

void wmiSubscriptions(step& s) {
  keepSubscriptions(s, cmd(s, powershellLimit, "powershell", powershellArgs));
}

void sshFiles(step& s) { sshFiles(s, sshCopies(place().driveRoot, profiles())); }
