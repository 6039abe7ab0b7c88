#include <map>
#include <string>
#include <vector>

#include "collect/copy.h"
#include "collectors/scanner/defender.h"
#include "collectors/scanner/defenderrules.h"
#include "engine/run.h"
#include "engine/step.h"
#include "package/bundle.h"
#include "win/paths.h"
#include "win/registry.h"

namespace {

constexpr int64_t historyKeep = 4LL << 20;
constexpr int historyDepth = 4;

// Values of one key, with a note when its bounds left some out: a key stuffed with
// exclusions must not hide that it was read only in part.
regValueMap valuesNoted(step& s, const regPath& key) {
  regValueMap values = regValues(HKEY_LOCAL_MACHINE, key, view64);
  if (std::string left = values.leftOut(); !left.empty())
    s.warn("HKLM\\%s: %s", key.text().c_str(), left.c_str());
  return values;
}

std::string nameOf(const std::string& path) {
  size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

void stepDefender(step& s) {
  collectDefender(
      s, {{"SOFTWARE\\Microsoft\\Windows Defender", "SOFTWARE\\Policies\\Microsoft\\Windows Defender"},
          joinPath(place().driveRoot, "ProgramData\\Microsoft\\Windows Defender")});
}

void collectDefender(step& s, const defenderPlaces& at) {
  std::map<std::string, std::vector<std::string>> exclusions;
  int counted = 0;
  for (const regPath& settings : at.settings) {
    for (const char* kind : exclusionKinds) {
      for (const auto& [lowered, v] : valuesNoted(s, settings / "Exclusions" / kind)) {
        exclusions[kind].push_back(v.name);
        if (std::string_view(kind) != "IpAddresses") ++counted;
        s.r.leads.add(exclusionLevel(kind, v.name, place()), exclusionTitle, exclusionWhy,
                      "defender/exclusions.json", std::string(kind) + ": " + v.name);
      }
    }
    if (switchedOff(valuesNoted(s, settings), valuesNoted(s, settings / "Real-Time Protection")))
      s.r.leads.add("medium", switchedOffTitle, switchedOffWhy, "registry", "HKLM\\" + settings.text());
  }
  status written = s.r.b ? s.r.b->json("defender/exclusions.json", exclusions) : fail("no package is open");
  if (!written) s.warn("defender/exclusions.json: %s", written.error().text().c_str());

  supportLogs logs;
  tree(s, joinPath(at.folder, "Support"), "defender/support", supportLogs::keepEach, 0,
       [&logs](const std::string& path, const fileStat& info) { return logs.take(nameOf(path), info.size); });
  int detections = tree(s, joinPath(at.folder, "Scans\\History\\Service\\DetectionHistory"),
                        "defender/detection-history", historyKeep, historyDepth);

  s.say("%d detections, %d exclusions", detections, counted);
}
