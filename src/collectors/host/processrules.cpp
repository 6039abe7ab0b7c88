#include "collectors/host/processrules.h"

#include <charconv>
#include <set>

#include "base/text.h"
#include "base/utf16.h"
#include "collect/fixedpatterns.h"
#include "collect/patterns.h"
#include "collect/writable.h"

namespace {

const std::set<std::string, std::less<>> windowsComponents = {
    "svchost.exe", "lsass.exe",   "csrss.exe",    "services.exe",  "winlogon.exe",
    "smss.exe",    "wininit.exe", "explorer.exe", "taskhostw.exe", "spoolsv.exe",
    "dllhost.exe", "conhost.exe", "rundll32.exe", "lsm.exe"};

const fixedPattern officeAndServers{
    "office and server programs",
    R"re(^(?:winword|excel|powerpnt|outlook|msaccess|mspub|visio|onenote|w3wp|httpd|nginx|tomcat\d*|php-cgi|sqlservr)\.exe$)re"};
const fixedPattern commandLinePrograms{
    "command-line programs",
    R"re(^(?:cmd|powershell|pwsh|wscript|cscript|mshta|rundll32|regsvr32|certutil|bitsadmin)\.exe$)re"};

constexpr std::string_view sameAdvice =
    "Many chat, meeting and update programs do this, and so does most malware. Look up the hashes you do not "
    "know.";

// The counted-string header in front of the text: length, maximum length, padding, pointer.
constexpr size_t headerSize = 16;
constexpr size_t largestAnswer = 1 << 20;

}  // namespace

std::vector<processFinding> processFindings(const std::vector<process>& procs,
                                            std::string_view windowsFolder) {
  std::map<int64_t, std::string> nameOf;
  for (const process& p : procs) nameOf.emplace(p.PID, lower(p.Name));
  std::string windowsPrefix = lower(windowsFolder) + "\\";

  std::vector<processFinding> found;
  for (const process& p : procs) {
    const std::string& shown = !p.Command.empty() ? p.Command : !p.Path.empty() ? p.Path : p.Name;
    std::string head =
        strf("PID %lld, user %s: %s", static_cast<long long>(p.PID), p.User.c_str(), shown.c_str());
    std::string name = lower(p.Name);
    std::string path = lower(p.Path);
    std::string sampleName = strf("pid%lld-%s", static_cast<long long>(p.PID), p.Name.c_str());
    auto raise = [&](const char* level, std::string title, std::string_view why, std::string evidence,
                     bool sampled = false) {
      found.push_back({level, std::move(title), std::string(why), std::move(evidence), sampled ? p.Path : "",
                       sampled ? sampleName : ""});
    };

    if (std::string reason = badCommand(p.Command); !reason.empty())
      raise("high", "Running command that " + reason,
            "Check who started it and whether it belongs to a tool you use.", head);
    if (p.Deleted)
      raise("medium", "Running program whose file is gone",
            "Windows normally does not let a running program be deleted.", head + ", file " + p.Path);
    std::string folderClass = writable(path, windowsFolder);
    if (folderClass == "temp")
      raise("medium", "Program running from a temporary or public folder", sameAdvice,
            head + ", SHA-256 " + p.SHA256, true);
    if (folderClass == "user")
      raise("low", "Program running from a user folder", sameAdvice, head + ", SHA-256 " + p.SHA256);
    if (windowsComponents.contains(name) && !p.Path.empty() && !startsWith(path, windowsPrefix))
      raise("high", "Program with the name of a Windows component in the wrong place",
            "The real one is in the Windows folder.", head + ", file " + p.Path, true);
    auto parent = nameOf.find(p.Parent);
    std::string parentName = parent == nameOf.end() ? "" : parent->second;
    if (officeAndServers.found(parentName) && isCommandLineProgram(name))
      raise("high", "Office or web server that started a command line",
            "Documents with macros and web shells do this.",
            strf("%s started %s", parentName.c_str(), head.c_str()));
  }
  return found;
}

bool isCommandLineProgram(std::string_view lowerName) { return commandLinePrograms.found(lowerName); }

bool missesCommandLines(const std::vector<process>& procs) {
  size_t missing = 0;
  for (const process& p : procs)
    if (p.Command.empty() && p.PID > 8) ++missing;
  return procs.size() < 2 * missing;
}

std::map<int64_t, std::string> wmicCommandLines(std::string_view output) {
  std::map<int64_t, std::string> lines;
  std::string pending;
  for (const std::string& line : trimmedLines(output)) {
    if (startsWith(line, "CommandLine=")) {
      pending = line.substr(12);
    } else if (startsWith(line, "ProcessId=")) {
      std::string_view digits = std::string_view(line).substr(10);
      int64_t pid = 0;
      auto [rest, err] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
      if (err == std::errc() && rest == digits.data() + digits.size() && !digits.empty())
        lines[pid] = pending;
      pending.clear();
    }
  }
  return lines;
}

commandLineAnswer commandLineFrom(std::span<const std::byte> buffer, long status, size_t returned) {
  if (status != 0) {
    if (returned <= buffer.size() || returned > largestAnswer) return {};
    return {"", returned};
  }
  if (buffer.size() < headerSize) return {};
  size_t length = static_cast<size_t>(buffer[0]) | static_cast<size_t>(buffer[1]) << 8;
  if (buffer.size() < length + headerSize) return {};
  return {wide(buffer.subspan(headerSize, length)), 0};
}
