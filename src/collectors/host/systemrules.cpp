#include "collectors/host/systemrules.h"

#include "base/stamp.h"
#include "collect/fixedpatterns.h"

namespace {

const fixedPattern remoteControl{
    "remote control products",
    "(?i)anydesk|teamviewer|screenconnect|connectwise|atera|splashtop|rustdesk|ultraviewer|ammyy|remote "
    "utilities|supremo|meshagent|mesh agent|tacticalrmm|netsupport|logmein|zoho "
    "assist|action1|simplehelp|dwagent"};

// The number of a DWORD or QWORD value; nothing when the value is missing, 0 for other kinds.
std::optional<uint64_t> numberOf(const regMap& values, const std::string& name) {
  auto it = values.find(name);
  if (it == values.end()) return std::nullopt;
  bool numeric = it->second.kind == regKind::dword || it->second.kind == regKind::qword;
  return numeric ? it->second.number : 0;
}

}  // namespace

std::optional<program> uninstallEntry(const regMap& values, std::chrono::system_clock::time_point written) {
  program p;
  p.Name = regText(values, "displayname");
  if (p.Name.empty()) return std::nullopt;
  p.Version = regText(values, "displayversion");
  p.Publisher = regText(values, "publisher");
  p.Installed = regText(values, "installdate");
  if (p.Installed.empty()) p.Installed = stamp(written);
  p.Source = regText(values, "installsource");
  return p;
}

std::vector<systemFinding> remoteControlFindings(const std::vector<program>& programs) {
  std::vector<systemFinding> found;
  for (const program& p : programs)
    if (remoteControl.found(p.Name))
      found.push_back({"medium", "Remote control software is installed",
                       "Attackers install the same products that support teams use. Make sure it is yours.",
                       "system/programs.jsonl", p.Name + " " + p.Version + ", installed " + p.Installed});
  return found;
}

std::vector<systemFinding> settingFindings(const regMap& wdigest, const regMap& lsa, const regMap& policies) {
  std::vector<systemFinding> found;
  if (numberOf(wdigest, "uselogoncredential") == 1u)
    found.push_back(
        {"high", "Windows keeps passwords readable in memory",
         "WDigest was switched on. Attackers do this to collect passwords. Nothing modern needs it.",
         "registry",
         "HKLM\\SYSTEM\\CurrentControlSet\\Control\\SecurityProviders\\WDigest UseLogonCredential = 1"});
  if (numberOf(lsa, "disablerestrictedadmin") == 0u)
    found.push_back({"medium", "Remote desktop accepts password hashes",
                     "Restricted Admin mode lets an attacker log in with a stolen hash.", "registry",
                     "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Lsa DisableRestrictedAdmin = 0"});
  if (numberOf(policies, "enablelua") == 0u)
    found.push_back({"medium", "User Account Control is off",
                     "Every program of an administrator has full rights without asking.", "registry",
                     "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System EnableLUA = 0"});
  return found;
}
