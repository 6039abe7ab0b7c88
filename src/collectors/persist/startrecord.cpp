#include "collectors/persist/startrecord.h"

#include <mutex>

#include "base/stamp.h"
#include "base/text.h"
#include "collect/filehash.h"
#include "collect/fixedpatterns.h"
#include "collect/patterns.h"
#include "collect/sample.h"
#include "collect/writable.h"
#include "engine/run.h"
#include "engine/step.h"
#include "sys/file.h"

namespace {

constexpr size_t commandChars = 2000;
constexpr std::string_view leadFile = "autoruns.jsonl";

const fixedPattern programPath(
    "program path",
    R"re((?i)(?:"([a-z]:\\[^"]+)"|([a-z]:\\[^"<>|*?]*?\.(?:exe|dll|sys|bat|cmd|ps1|vbs|js|hta|scr|com))))re");
const fixedPattern scriptHost("script host",
                              R"re((?i)\b(?:wscript|cscript|mshta|powershell|pwsh)(?:\.exe)?\b)re");
const fixedPattern scriptFile("script file", R"re((?i)\.(?:vbs|js|jse|wsf|ps1|bat|cmd|hta)$)re");

std::string lastElement(std::string_view path) {
  size_t cut = path.find_last_of("\\/");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

// A program in a user's own folders is normal for chat and update tools; only one that
// changed within the collection window is worth a look, with its hash to look up.
void judgeUserFolder(step& s, const std::string& program, const std::string& evidence) {
  auto info = statPath(longPath(program));
  if (!info || !info->regular || info->modified <= s.r.since) return;
  hashes digests = hash(s.r, program, *info);
  s.r.leads.add("low", "Automatic start from a user folder, changed in the last days",
                "Normal for chat and update programs. Look up the hashes you do not know.", leadFile,
                evidence + ", SHA-256 " + digests.SHA256);
}

}  // namespace

std::string programOf(std::string_view command, const windowsPlace& at) {
  std::string expanded = expand(command, at);
  std::string quoted, bare;
  if (!re2::RE2::PartialMatch(expanded, programPath.re(), &quoted, &bare)) return "";
  return quoted.empty() ? bare : quoted;
}

std::string programOf(std::string_view command) { return programOf(command, place()); }

void recordAutorun(step& s, std::string_view kind, std::string_view where, std::string_view name,
                   std::string_view command, std::string_view user,
                   std::chrono::system_clock::time_point changed) {
  autorun a{validUTF8(kind), validUTF8(where), validUTF8(name), shortText(command, commandChars),
            validUTF8(user), stamp(changed)};
  s.r.publish(s.name, [&](recordLists& l) { l.autoruns.push_back(std::move(a)); });

  std::string evidence = validUTF8(where) + "\\" + validUTF8(name) + " = " + validUTF8(command);
  // A command that is suspicious in itself says enough; the folder and script rules would
  // only repeat it under weaker titles.
  if (std::string reason = badCommand(command); !reason.empty()) {
    s.r.leads.add("high", "Automatic start that " + reason,
                  "It comes back after a restart, which is what malware wants.", leadFile, evidence);
    return;
  }

  std::string program = programOf(command);
  std::string folderClass = writable(lower(program));
  if (folderClass == "temp") {
    s.r.leads.add("high", "Automatic start from a temporary or public folder",
                  "Installed software does not start from there.", leadFile, evidence);
    sample(s, program, "autorun-" + lastElement(program));
  } else if (folderClass == "user") {
    judgeUserFolder(s, program, evidence);
  }

  if (scriptHost.found(command)) {
    s.r.leads.add("medium", "Automatic start of a script",
                  "Company logon scripts do this too. Read the script.", leadFile, evidence);
    if (!program.empty() && scriptFile.found(program)) sample(s, program, "autorun-" + lastElement(program));
  }
}
