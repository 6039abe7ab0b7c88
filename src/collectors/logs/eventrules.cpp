#include "collectors/logs/eventrules.h"

#include <string_view>

#include "base/text.h"
#include "collect/fixedpatterns.h"
#include "collect/patterns.h"
#include "collect/writable.h"
#include "collectors/persist/startrecord.h"
#include "engine/run.h"
#include "engine/step.h"

namespace {

constexpr std::string_view securityFile = "events-security.jsonl";
constexpr std::string_view systemFile = "events-system.jsonl";
constexpr std::string_view powershellFile = "events-powershell.jsonl";
constexpr std::string_view sysmonFile = "events-sysmon.jsonl";

constexpr size_t detailChars = 300;

// A service that starts a command interpreter or PowerShell, or is reached through the
// administrative share or the machine's own address, as remote execution tools install it.
const fixedPattern serviceCommand{
    "service command in an event",
    R"((?i)%comspec%|cmd(?:\.exe)? /c|powershell|\\admin\$\\|\\\\127\.0\.0\.1)"};

// The value of a key the event lacks is the empty text.
std::string value(const eventMap& e, const std::string& key) {
  auto found = e.find(key);
  return found == e.end() ? std::string() : found->second;
}

std::string firstOf(const eventMap& e, const std::string& a, const std::string& b) {
  std::string first = value(e, a);
  return first.empty() ? value(e, b) : first;
}

struct raised {
  run& r;
  const eventMap& e;
  // One evidence line per event: its time, then what the rule saw.
  void lead(std::string_view level, std::string_view title, std::string_view why, std::string_view file,
            const std::string& detail) const {
    r.leads.add(level, title, why, file, value(e, "TimeCreated") + " " + detail);
  }
};

bool logonRule(std::vector<login>& logins, const eventMap& e, const raised& say) {
  std::string type = value(e, "LogonType");
  std::string user = value(e, "TargetUserName");
  std::string sid = value(e, "TargetUserSid");
  // Services, computer accounts, the window manager and font driver sessions, and the system
  // itself log on all day; none of it is a person.
  if (type == "0" || type == "5" || user.ends_with('$') || sid.starts_with("S-1-5-90-") ||
      sid.starts_with("S-1-5-96-") || sid == "S-1-5-18")
    return false;
  std::string from = value(e, "IpAddress");
  logins.push_back({value(e, "TimeCreated"), "login", value(e, "TargetDomainName") + "\\" + user, from,
                    "type " + type, ""});
  if (!publicIP(from)) return true;
  if (type == "10")
    say.lead("high", "Remote desktop login from the internet",
             "Remote desktop should not be reachable from the internet. Check the person and the address.",
             securityFile, user + " from " + from);
  else
    say.lead("medium", "Login from the internet", "Check the person and the address.", securityFile,
             user + " from " + from + ", type " + type);
  return true;
}

void serviceRule(const eventMap& e, const windowsPlace& at, const raised& say) {
  std::string command = firstOf(e, "ImagePath", "ServiceFileName");
  std::string detail = value(e, "ServiceName") + ": " + command;
  bool suspicious = !badCommand(command).empty() ||
                    !writable(lower(programOf(command, at)), at.windows).empty() ||
                    serviceCommand.found(command);
  if (suspicious)
    say.lead("high", "Installed service that runs a command or comes from a temporary folder",
             "Attack tools install such services to run commands on other machines.", systemFile, detail);
  else
    say.lead("low", "Installed services", "Compare with the software you installed.", systemFile, detail);
}

bool scriptBlockRule(const eventMap& e, const windowsPlace& at, const raised& say) {
  std::string reason = badCommand(value(e, "ScriptBlockText"));
  if (!reason.empty())
    say.lead("high", "PowerShell script that " + reason, "From the PowerShell log. Read the whole script.",
             powershellFile, value(e, "User") + " " + shortText(value(e, "ScriptBlockText"), detailChars));
  std::string path = value(e, "Path");
  if (!reason.empty() || path.empty()) return true;
  // Windows runs its own scripts all day; those say nothing unless they look wrong.
  return !lower(path).starts_with(lower(at.windows));
}

}  // namespace

bool look(run& r, std::vector<login>& logins, const eventMap& e, const windowsPlace& at) {
  const std::string id = value(e, "EventID");
  raised say{r, e};

  if (id == "104" || id == "1102") {
    // Event 104 is written to the System log and names the log that was cleared in its user data.
    say.lead("high", "Event log that was cleared",
             "Attackers do this to hide. Some cleaning tools do it too.",
             id == "104" ? systemFile : securityFile,
             firstOf(e, "UserData.Channel", "Channel") + " by " + firstOf(e, "SubjectUserName", "User"));
  } else if (id == "400") {
    for (const auto& [key, text] : e) {
      std::string reason = badCommand(text);
      if (reason.empty()) continue;
      say.lead("high", "PowerShell that " + reason, "From the older PowerShell log.", powershellFile,
               shortText(text, detailChars));
      break;
    }
  } else if (id == "4720") {
    say.lead("medium", "New account", "Make sure that somebody in your team created it.", securityFile,
             value(e, "TargetUserName") + " by " + value(e, "SubjectUserName"));
  } else if (id == "4728" || id == "4732" || id == "4756") {
    say.lead("medium", "Account added to a group",
             "The important ones are administrators and remote desktop users.", securityFile,
             firstOf(e, "MemberName", "MemberSid") + " to " + value(e, "TargetUserName") + " by " +
                 value(e, "SubjectUserName"));
  } else if (id == "5861") {
    // Windows itself keeps one such subscription.
    if ((value(e, "CONSUMER") + value(e, "PossibleCause")).find("SCM Event Log Consumer") ==
        std::string::npos)
      say.lead("medium", "New WMI subscription",
               "It can start programs without showing up in normal listings.", systemFile,
               shortText(firstOf(e, "PossibleCause", "CONSUMER"), detailChars));
  } else if (id == "4624") {
    return logonRule(logins, e, say);
  } else if (id == "4688") {
    if (std::string reason = badCommand(value(e, "CommandLine")); !reason.empty())
      say.lead("high", "Past command that " + reason, "From the Windows audit log.", securityFile,
               value(e, "SubjectUserName") + ": " + value(e, "CommandLine"));
  } else if (id == "1149") {
    if (publicIP(value(e, "Param3")))
      say.lead("high", "Remote desktop connection from the internet",
               "Remote desktop should not be reachable from the internet.", securityFile,
               value(e, "Param1") + " from " + value(e, "Param3"));
  } else if (id == "7045") {
    serviceRule(e, at, say);
  } else if (id == "4104") {
    return scriptBlockRule(e, at, say);
  } else if (id == "5001" || id == "5010" || id == "5012") {
    if (value(e, "Provider").find("Defender") != std::string::npos)
      say.lead("high", "Virus scanner was switched off", "Find out who did it.", securityFile, "event " + id);
  } else if (id == "1006" || id == "1007" || id == "1116" || id == "1117") {
    if (!value(e, "Threat Name").empty())
      say.lead("high", "Virus scanner found something", "Check whether it was removed, and how it got there.",
               securityFile, value(e, "Threat Name") + " in " + value(e, "Path"));
  } else if (id == "1") {
    if (std::string reason = badCommand(value(e, "CommandLine")); !reason.empty())
      say.lead("high", "Past command that " + reason, "From Sysmon.", sysmonFile,
               value(e, "User") + ": " + value(e, "CommandLine"));
  }
  return true;
}

bool look(step& s, std::vector<login>& logins, const eventMap& e) { return look(s.r, logins, e, place()); }
