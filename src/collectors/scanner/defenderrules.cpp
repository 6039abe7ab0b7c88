#include "collectors/scanner/defenderrules.h"

#include "base/text.h"
#include "collect/writable.h"

namespace {

// Endings of what runs: excluding one lets every program or script of that kind through.
constexpr std::array<std::string_view, 4> runnableEndings = {"exe", "dll", "ps1", "bat"};

bool runnableEnding(std::string_view x) {
  if (x.starts_with('.')) x.remove_prefix(1);
  for (std::string_view ending : runnableEndings)
    if (x == ending) return true;
  return false;
}

bool isOne(const regMap& values, const std::string& name) {
  auto v = values.find(name);
  return v != values.end() && v->second.number == 1;
}

}  // namespace

std::string exclusionLevel(std::string_view kind, std::string_view item, const windowsPlace& at) {
  std::string x = lower(item);
  bool high = !writable(x + "\\", at.windows).empty() || x == lower(at.driveRoot) || x == "c:" ||
              x.find("powershell") != std::string::npos || (kind == "Extensions" && runnableEnding(x));
  return high ? "high" : "medium";
}

bool switchedOff(const regMap& settings, const regMap& realTime) {
  // Only a number counts: a "1" stored as text, or a missing value, leaves the switch at 0.
  return isOne(settings, "disableantispyware") || isOne(realTime, "disablerealtimemonitoring");
}

bool supportLogs::take(std::string_view fileName, int64_t size) {
  std::string name = lower(fileName);
  if (!name.starts_with("mplog") && !name.starts_with("mpdetection")) return false;
  if (size > left_) return false;
  left_ -= size;
  return true;
}
