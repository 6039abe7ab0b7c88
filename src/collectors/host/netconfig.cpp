#include "collectors/host/netconfig.h"

#include "base/text.h"
#include "collect/cmd.h"
#include "collect/copy.h"
#include "collect/fixedpatterns.h"
#include "collect/readfile.h"
#include "engine/run.h"
#include "engine/step.h"
#include "win/paths.h"

using namespace std::chrono_literals;

namespace {

struct savedOutput {
  const char* file;
  const char* program;
  std::vector<std::string> args;
  std::chrono::seconds limit;
};

const std::vector<savedOutput> outputs = {
    {"network/dns-cache.txt", "ipconfig", {"/displaydns"}, 20s},
    {"network/addresses.txt", "ipconfig", {"/all"}, 20s},
    {"network/arp.txt", "arp", {"-a"}, 10s},
    {"network/routes.txt", "route", {"print"}, 10s},
    {"network/firewall-rules.txt",
     "netsh",
     {"advfirewall", "firewall", "show", "rule", "name=all", "verbose"},
     40s},
    {"network/firewall-profiles.txt", "netsh", {"advfirewall", "show", "allprofiles"}, 15s},
    {"network/proxy.txt", "netsh", {"winhttp", "show", "proxy"}, 10s},
    {"network/port-forwards.txt", "netsh", {"interface", "portproxy", "show", "all"}, 10s},
};

const std::vector<std::string_view> siteNames = {"microsoft", "windowsupdate", "defender",   "kaspersky",
                                                 "eset",      "sophos",        "virustotal", "malwarebytes",
                                                 "avast",     "bitdefender"};

const fixedPattern forwardingRow{"port-forward row", R"re(\d+\.\d+\.\d+\.\d+\s+\d+)re"};

constexpr int64_t hostsKept = 2 << 20;

}  // namespace

bool portForwarding(std::string_view output) { return forwardingRow.found(output); }

std::vector<std::string> redirectedSites(std::string_view hosts) {
  std::vector<std::string> found;
  for (const std::string& line : trimmedLines(hosts)) {
    if (line.empty() || line[0] == '#') continue;
    std::string lowered = lower(line);
    for (std::string_view name : siteNames) {
      if (lowered.find(name) == std::string::npos) continue;
      found.push_back(line);
      break;
    }
  }
  return found;
}

void stepNetConfig(step& s) {
  std::string forwards;
  for (const savedOutput& o : outputs) {
    std::string text = save(s, o.file, o.limit, o.program, o.args);
    if (std::string_view(o.file) == "network/port-forwards.txt") forwards = text;
  }
  if (portForwarding(forwards))
    s.r.leads.add("high", "Port forwarding is set up",
                  "Attackers use it to reach other machines through this one. Few administrators need it.",
                  "network/port-forwards.txt", trimmed(forwards));

  std::string hostsPath = joinPath(place().system, "drivers\\etc\\hosts");
  file(s, hostsPath, "network/hosts", hostsKept);
  for (const std::string& line : redirectedSites(small(hostsPath, hostsKept).data))
    s.r.leads.add(
        "medium", "Changed address of an update or security site",
        "Malware edits the hosts file so that updates and scanners cannot be reached. Cracked software does "
        "it too.",
        "network/hosts", line);
}
