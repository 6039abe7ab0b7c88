#pragma once
// Events in the shape the log service renders them (EvtRender with the XML flag, or
// `wevtutil qe /f:xml`): one line, single quotes, the event schema's namespace.

#include <string>
#include <utility>
#include <vector>

struct eventShape {
  std::string provider = "Microsoft-Windows-Security-Auditing";
  std::string id = "4624";
  std::string time = "2024-05-02T08:15:30.1234567Z";
  std::string channel = "Security";
  std::string computer = "WS01.corp.example";
  std::string sid;                                        // Security UserID; empty: none
  std::vector<std::pair<std::string, std::string>> data;  // Name (empty: none) and raw XML text
  std::string userData;                                   // raw XML inside <UserData>; empty: none
};

inline std::string eventXML(const eventShape& e) {
  std::string x =
      "<Event xmlns='http://schemas.microsoft.com/win/2004/08/events/event'><System><Provider Name='" +
      e.provider + "' Guid='{54849625-5478-4994-a5ba-3e3b0328c30d}'/><EventID>" + e.id +
      "</EventID><Version>2</Version><Level>0</Level><Task>12544</Task><Opcode>0</Opcode>"
      "<Keywords>0x8020000000000000</Keywords><TimeCreated SystemTime='" +
      e.time +
      "'/><EventRecordID>48213</EventRecordID><Correlation ActivityID='{8c6d2f0e-1b7a-0001-5f3e-"
      "6d8c1b7ad801}'/><Execution ProcessID='812' ThreadID='2244'/><Channel>" +
      e.channel + "</Channel><Computer>" + e.computer + "</Computer>" +
      (e.sid.empty() ? "<Security/>" : "<Security UserID='" + e.sid + "'/>") + "</System>";
  if (!e.data.empty()) {
    x += "<EventData>";
    for (const auto& [name, text] : e.data)
      x += (name.empty() ? "<Data>" : "<Data Name='" + name + "'>") + text + "</Data>";
    x += "</EventData>";
  }
  if (!e.userData.empty()) x += "<UserData>" + e.userData + "</UserData>";
  return x + "</Event>";
}

// A successful logon (4624) of one logon type from one address.
inline std::string logonXML(const std::string& time, const std::string& type, const std::string& user,
                            const std::string& address, const std::string& userSid = "S-1-5-21-1-2-3-1001") {
  return eventXML({.time = time,
                   .data = {{"SubjectUserSid", "S-1-5-18"},
                            {"SubjectUserName", "WS01$"},
                            {"SubjectDomainName", "CORP"},
                            {"SubjectLogonId", "0x3e7"},
                            {"TargetUserSid", userSid},
                            {"TargetUserName", user},
                            {"TargetDomainName", "CORP"},
                            {"TargetLogonId", "0x1c2f3a"},
                            {"LogonType", type},
                            {"LogonProcessName", "User32 "},
                            {"AuthenticationPackageName", "Negotiate"},
                            {"WorkstationName", "WS01"},
                            {"LogonGuid", "{00000000-0000-0000-0000-000000000000}"},
                            {"TransmittedServices", "-"},
                            {"LmPackageName", "-"},
                            {"KeyLength", "0"},
                            {"ProcessId", "0x2d4"},
                            {"ProcessName", "C:\\Windows\\System32\\svchost.exe"},
                            {"IpAddress", address},
                            {"IpPort", "0"},
                            {"ImpersonationLevel", "%%1833"}}});
}
