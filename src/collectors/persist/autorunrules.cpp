#include "collectors/persist/autorunrules.h"

#include <algorithm>

#include "base/text.h"
#include "collect/fixedpatterns.h"

namespace {

const fixedPattern usualShell("usual shell", R"re(^explorer\.exe$)re");
const fixedPattern usualUserinit("usual userinit",
                                 R"re((?i)^[a-z]:\\windows\\system32\\userinit\.exe,?$|^userinit\.exe,?$)re");
const fixedPattern usualVmApplet("usual vmapplet", R"re((?i)^systempropertiesperformance\.exe /pagefile$)re");
const fixedPattern usualBootExecute("usual bootexecute", R"re((?i)^autocheck autochk (?:/q /v )?\*$)re");
const fixedPattern usualAuthentication("usual authentication packages", R"re(^msv1_0$)re");
const fixedPattern usualSecurity(
    "usual security packages",
    R"re(^(?:"")?$|^(?:(?:kerberos|msv1_0|schannel|wdigest|tspkg|pku2u|cloudap)(?:; )?)+$)re");
const fixedPattern usualNotification("usual notification packages", R"re(^(?:(?:rassfm|scecli)(?:; )?)+$)re");
const fixedPattern usualScreenSaver(
    "usual screen saver", R"re((?i)^[a-z]:\\windows\\(?:system32|syswow64)\\[\w ]+\.scr$|^[\w ]+\.scr$)re");
const fixedPattern accessibility(
    "accessibility program",
    R"re((?i)^(?:sethc|utilman|osk|magnify|narrator|displayswitch|atbroker)\.exe$)re");

}  // namespace

const std::vector<startLocation>& machineLocations() {
  static const std::vector<startLocation> table = {
      {"run key", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", {}, {}},
      {"run key", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", {}, {}},
      {"run key", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnceEx", {}, {}},
      {"run key", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunServices", {}, {}},
      {"run key", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\Run", {}, {}},
      {"login",
       "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon",
       {"shell", "userinit", "taskman", "vmapplet", "system", "appsetup"},
       {{"shell", &usualShell}, {"userinit", &usualUserinit}, {"vmapplet", &usualVmApplet}}},
      {"every program",
       "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Windows",
       {"appinit_dlls", "load", "run"},
       {}},
      {"system start",
       "SYSTEM\\CurrentControlSet\\Control\\Session Manager",
       {"bootexecute", "setupexecute", "execute"},
       {{"bootexecute", &usualBootExecute}}},
      {"every program", "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\AppCertDlls", {}, {}},
      {"password check",
       "SYSTEM\\CurrentControlSet\\Control\\Lsa",
       {"authentication packages", "security packages", "notification packages"},
       {{"authentication packages", &usualAuthentication},
        {"security packages", &usualSecurity},
        {"notification packages", &usualNotification}}},
      {"login", "SOFTWARE\\Microsoft\\Active Setup\\Installed Components", {}, {}},
  };
  return table;
}

const std::vector<startLocation>& userLocations() {
  static const std::vector<startLocation> table = {
      {"run key", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", {}, {}},
      {"run key", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", {}, {}},
      {"run key", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\Run", {}, {}},
      {"login",
       "Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon",
       {"shell"},
       {{"shell", &usualShell}}},
      {"login", "Environment", {"userinitmprlogonscript"}, {}},
      {"screen saver", "Control Panel\\Desktop", {"scrnsave.exe"}, {{"scrnsave.exe", &usualScreenSaver}}},
  };
  return table;
}

std::vector<locationValue> judgeLocation(const startLocation& at, const regMap& values) {
  std::vector<std::string> names;
  if (at.values.empty())
    for (const auto& [name, value] : values) names.push_back(name);
  else
    names.assign(at.values.begin(), at.values.end());

  std::vector<locationValue> kept;
  for (const std::string& name : names) {
    auto found = values.find(name);
    if (found == values.end()) continue;
    const regValue& value = found->second;
    std::string text = trimmed(value.text);
    if (text.empty()) continue;
    std::string lead;
    auto usual = std::find_if(at.expected.begin(), at.expected.end(),
                              [&](const expectedValue& e) { return e.name == name; });
    if (usual != at.expected.end()) {
      if (usual->pattern->found(text)) continue;
      lead = changedSettingTitle;
    } else if (at.kind == "every program") {
      lead = everyProgramTitle;
    }
    kept.push_back({value.name, value.text, std::move(lead)});
  }
  return kept;
}

bool isAccessibilityProgram(std::string_view subkey) { return accessibility.found(subkey); }

const std::vector<std::string_view>& loginScreenTools() {
  static const std::vector<std::string_view> tools = {"sethc.exe", "utilman.exe", "osk.exe", "magnify.exe",
                                                      "narrator.exe"};
  return tools;
}

void sortStarts(std::vector<autorun>& starts) {
  // Stamps are fixed-width UTC texts, so comparing them as texts compares the times, and
  // the empty text of an unknown time is the least of all.
  std::stable_sort(starts.begin(), starts.end(),
                   [](const autorun& a, const autorun& b) { return a.Modified > b.Modified; });
}
