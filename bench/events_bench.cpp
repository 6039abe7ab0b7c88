// How many rendered events per second the events step turns into maps and judges: the
// step reads up to 344000 of them on a busy machine, so this bounds its time beside the
// log service's own. Read items_per_second.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/text.h"
#include "collectors/logs/eventread.h"
#include "collectors/logs/eventrules.h"
#include "engine/run.h"

namespace {

std::string system(const std::string& provider, const std::string& id, const std::string& time,
                   const std::string& channel, const std::string& sid) {
  return "<Event xmlns='http://schemas.microsoft.com/win/2004/08/events/event'><System><Provider Name='" +
         provider + "' Guid='{54849625-5478-4994-a5ba-3e3b0328c30d}'/><EventID>" + id +
         "</EventID><Version>2</Version><Level>0</Level><Task>12544</Task><Opcode>0</Opcode><Keywords>"
         "0x8020000000000000</Keywords><TimeCreated SystemTime='" +
         time +
         "'/><EventRecordID>48213</EventRecordID><Correlation/><Execution ProcessID='812' ThreadID='2244'/>"
         "<Channel>" +
         channel + "</Channel><Computer>WS01.corp.example</Computer>" +
         (sid.empty() ? "<Security/>" : "<Security UserID='" + sid + "'/>") + "</System>";
}

std::string data(const std::vector<std::pair<std::string, std::string>>& items) {
  std::string x = "<EventData>";
  for (const auto& [name, text] : items) x += "<Data Name='" + name + "'>" + text + "</Data>";
  return x + "</EventData></Event>";
}

// The kinds of event the step reads most, in the proportions of a busy server: logons
// dominate, then process starts, script blocks and the rest.
std::vector<std::string> corpus(size_t n) {
  std::mt19937 random(7);
  std::vector<std::string> events;
  for (size_t i = 0; i < n; ++i) {
    unsigned r = random();
    std::string time = strf("2024-05-%02uT%02u:%02u:%02u.%07uZ", 1 + r % 28, r / 28 % 24, r / 7 % 60,
                            r / 11 % 60, r % 9999999);
    std::string user = "user" + std::to_string(r % 50);
    std::string ip =
        r % 5 == 0 ? "185.220.101." + std::to_string(r % 250) : "10.0.0." + std::to_string(r % 250);
    switch (r % 10) {
      case 0:
      case 1:
      case 2:
      case 3:
        events.push_back(system("Microsoft-Windows-Security-Auditing", "4624", time, "Security", "") +
                         data({{"SubjectUserSid", "S-1-5-18"},
                               {"SubjectUserName", "WS01$"},
                               {"TargetUserSid", "S-1-5-21-1-2-3-" + std::to_string(1000 + r % 50)},
                               {"TargetUserName", user},
                               {"TargetDomainName", "CORP"},
                               {"LogonType", r % 3 ? "3" : "10"},
                               {"LogonProcessName", "NtLmSsp "},
                               {"AuthenticationPackageName", "NTLM"},
                               {"WorkstationName", "-"},
                               {"IpAddress", ip},
                               {"IpPort", "50123"}}));
        break;
      case 4:
      case 5:
        events.push_back(system("Microsoft-Windows-Security-Auditing", "4688", time, "Security", "") +
                         data({{"SubjectUserName", user},
                               {"NewProcessName", "C:\\Windows\\System32\\cmd.exe"},
                               {"CommandLine", r % 20 ? "cmd.exe /c dir C:\\Users\\" + user + "\\Documents"
                                                      : "vssadmin.exe delete shadows /all /quiet"},
                               {"ParentProcessName", "C:\\Windows\\explorer.exe"}}));
        break;
      case 6:
        events.push_back(
            system("Microsoft-Windows-PowerShell", "4104", time, "Microsoft-Windows-PowerShell/Operational",
                   "S-1-5-21-1-2-3-1001") +
            data({{"MessageNumber", "1"},
                  {"MessageTotal", "1"},
                  {"ScriptBlockText", std::string(r % 2000, 'x') + " Get-ChildItem -Recurse | Out-Null"},
                  {"ScriptBlockId", "5d1c3c4a-2d4e-4d7f-9f0a-8b1c2d3e4f50"},
                  {"Path", r % 2 ? "C:\\Windows\\system32\\a.ps1" : "C:\\Users\\bob\\b.ps1"}}));
        break;
      case 7:
        events.push_back(system("Microsoft-Windows-Sysmon", "1", time, "Microsoft-Windows-Sysmon/Operational",
                                "S-1-5-18") +
                         data({{"RuleName", "-"},
                               {"UtcTime", time},
                               {"ProcessGuid", "{8c6d2f0e-1b7a-0001}"},
                               {"Image", "C:\\Windows\\System32\\certutil.exe"},
                               {"CommandLine", "certutil.exe -hashfile C:\\x.bin SHA256"},
                               {"User", "CORP\\" + user},
                               {"Hashes", "SHA256=" + std::string(64, 'a')}}));
        break;
      case 8:
        events.push_back(system("Service Control Manager", "7045", time, "System", "S-1-5-18") +
                         data({{"ServiceName", "svc" + std::to_string(r % 100)},
                               {"ImagePath", "C:\\Program Files\\Vendor\\svc.exe -service"},
                               {"ServiceType", "user mode service"},
                               {"StartType", "auto start"},
                               {"AccountName", "LocalSystem"}}));
        break;
      default:
        events.push_back(
            system("Microsoft-Windows-Eventlog", "1102", time, "Security", "") +
            "<UserData><LogFileCleared xmlns='http://manifests.microsoft.com/win/2004/08/windows/"
            "eventlog'><SubjectUserSid>S-1-5-21-1-2-3-500</SubjectUserSid><SubjectUserName>admin"
            "</SubjectUserName><SubjectDomainName>CORP</SubjectDomainName><SubjectLogonId>0x5a3c1"
            "</SubjectLogonId></LogFileCleared></UserData></Event>");
    }
  }
  return events;
}

void readAndLook(benchmark::State& state) {
  const std::vector<std::string> events = corpus(20000);
  const windowsPlace at = placeFrom([](const std::string&) { return std::string(); });
  size_t bytes = 0;
  for (const std::string& e : events) bytes += e.size();
  int64_t kept = 0;
  for (auto _ : state) {
    auto r = std::make_shared<run>(options{});
    std::vector<login> logins;
    for (const std::string& xml : events) {
      auto e = readEvent(xml);
      if (e && look(*r, logins, *e, at)) ++kept;
    }
    benchmark::DoNotOptimize(kept);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(events.size()));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}
BENCHMARK(readAndLook)->Unit(benchmark::kMillisecond);

}  // namespace
