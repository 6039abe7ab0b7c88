#include <winsock2.h>
// iphlpapi.h needs the types of winsock2.h, so it comes after it.
#include <iphlpapi.h>
#include <ws2tcpip.h>

#include <vector>

#include "base/ipformat.h"
#include "base/stamp.h"
#include "collectors/host/hostinfo.h"
#include "sys/windows.h"
#include "win/paths.h"
#include "win/registry.h"

static std::string computerName() {
  DWORD size = 0;
  GetComputerNameExW(ComputerNamePhysicalDnsHostname, nullptr, &size);
  if (size == 0) return {};
  std::wstring name(size, L'\0');
  if (!GetComputerNameExW(ComputerNamePhysicalDnsHostname, name.data(), &size)) return {};
  name.resize(size);
  return narrow(name);
}

// The zone's name in force now and its offset from UTC in seconds.
static std::pair<std::string, long> localZone() {
  TIME_ZONE_INFORMATION tz{};
  DWORD which = GetTimeZoneInformation(&tz);
  long bias = tz.Bias;
  std::string name = narrow(tz.StandardName);
  if (which == TIME_ZONE_ID_DAYLIGHT) {
    bias += tz.DaylightBias;
    name = narrow(tz.DaylightName);
  } else if (which != TIME_ZONE_ID_INVALID) {
    bias += tz.StandardBias;
  }
  return {name, -bias * 60};
}

static std::optional<std::vector<std::string>> addresses() {
  ULONG size = 16 * 1024;
  std::vector<std::byte> buf;
  ULONG rc = ERROR_BUFFER_OVERFLOW;
  for (int attempt = 0; attempt < 4 && rc == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buf.resize(size);
    rc = GetAdaptersAddresses(AF_UNSPEC,
                              GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
                              nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buf.data()), &size);
  }
  if (rc != NO_ERROR) return std::nullopt;
  std::vector<std::string> list;
  for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buf.data()); a; a = a->Next) {
    std::string name = a->FriendlyName ? narrow(a->FriendlyName) : std::string();
    for (auto* u = a->FirstUnicastAddress; u; u = u->Next) {
      const sockaddr* sa = u->Address.lpSockaddr;
      if (!sa) continue;
      std::string text;
      if (sa->sa_family == AF_INET) {
        auto* in = reinterpret_cast<const sockaddr_in*>(sa);
        text = ipText(std::span(reinterpret_cast<const uint8_t*>(&in->sin_addr), 4));
      } else if (sa->sa_family == AF_INET6) {
        auto* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
        text = ipText(std::span(reinterpret_cast<const uint8_t*>(&in6->sin6_addr), 16));
      } else {
        continue;
      }
      text += "/" + std::to_string(u->OnLinkPrefixLength);
      if (listedAddress(text)) list.push_back(name + " " + text);
    }
  }
  if (list.empty()) return std::nullopt;
  return list;
}

hostInfo readHost() {
  hostInfo h;
  auto now = std::chrono::system_clock::now();
  auto [zone, offset] = localZone();
  h.LocalTime = localStamp(now, offset);
  h.UTC = localStamp(now, 0);
  h.Zone = zoneText(zone, offset);
  h.Hostname = computerName();

  auto cv = regValues(HKEY_LOCAL_MACHINE, R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion)", view64);
  h.Version = hostVersion(cv);
  h.Kernel = hostKernel(cv);
  h.More["registered_owner"] = cv.contains("registeredowner") ? cv["registeredowner"].text : "";
  h.More["system_root"] = place().windows;
  if (auto it = cv.find("installdate"); it != cv.end() && it->second.number != 0)
    h.More["installed"] = stamp(
        std::chrono::system_clock::time_point(std::chrono::seconds(static_cast<int64_t>(it->second.number))));
  auto tcpip = regValues(HKEY_LOCAL_MACHINE, R"(SYSTEM\CurrentControlSet\Services\Tcpip\Parameters)", view64);
  h.More["domain"] = tcpip.contains("domain") ? tcpip["domain"].text : "";

  using tickFn = ULONGLONG(WINAPI*)();
  auto ticks = reinterpret_cast<tickFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetTickCount64")));
  if (ticks) h.Booted = stamp(now - std::chrono::milliseconds(ticks()));
  h.Addresses = addresses();
  return h;
}
