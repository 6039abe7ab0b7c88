#include "collectors/traces/historyrules.h"

#include "base/text.h"
#include "collect/fixedpatterns.h"
#include "collect/patterns.h"

namespace {

const fixedPattern internetTool("command-line tool that loads from the internet",
                                "(?i)\\b(?:powershell|pwsh|mshta|curl|msiexec)\\b.{0,80}https?:");

}  // namespace

std::string typedText(std::string_view stored) {
  if (stored.ends_with("\\1")) stored.remove_suffix(2);
  return std::string(stored);
}

bool loadsFromInternet(std::string_view text) {
  return !badCommand(text).empty() || internetTool.found(text);
}

std::vector<typedCommand> typedCommands(std::string_view history) {
  std::vector<typedCommand> found;
  size_t from = 0;
  while (from <= history.size()) {
    size_t end = history.find('\n', from);
    if (end == std::string_view::npos) end = history.size();
    std::string_view line = history.substr(from, end - from);
    if (std::string reason = badCommand(line); !reason.empty()) found.push_back({reason, trimmed(line)});
    from = end + 1;
  }
  return found;
}
