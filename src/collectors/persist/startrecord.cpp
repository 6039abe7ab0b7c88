#include "collectors/persist/startrecord.h"

#include <mutex>

#include "base/stamp.h"
#include "base/text.h"
#include "collect/fixedpatterns.h"
#include "engine/run.h"
#include "engine/step.h"
#include "win/paths.h"

namespace {

constexpr size_t commandChars = 2000;

const fixedPattern programPath(
    "program path",
    R"re((?i)(?:"([a-z]:\\[^"]+)"|([a-z]:\\[^"<>|*?]*?\.(?:exe|dll|sys|bat|cmd|ps1|vbs|js|hta|scr|com))))re");

}  // namespace

void recordAutorun(step& s, std::string_view kind, std::string_view where, std::string_view name,
                   std::string_view command, std::string_view user,
                   std::chrono::system_clock::time_point changed) {
  autorun a{validUTF8(kind), validUTF8(where), validUTF8(name), shortText(command, commandChars),
            validUTF8(user), stamp(changed)};
  std::lock_guard lock(s.r.mu);
  s.r.autoruns.push_back(std::move(a));
}

std::string programOf(std::string_view command) {
  std::string quoted, bare;
  if (!re2::RE2::PartialMatch(expand(command), programPath.re(), &quoted, &bare)) return "";
  return quoted.empty() ? bare : quoted;
}
