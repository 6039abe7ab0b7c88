#include "collectors/host/connrules.h"

#include <array>
#include <optional>
#include <string_view>

#include "base/ipformat.h"
#include "base/text.h"
#include "collect/patterns.h"
#include "collect/writable.h"
#include "collectors/host/processrules.h"

namespace {

// Where the fields of one row lie, in bytes from the row's start.
struct rowLayout {
  const char* proto;
  size_t size;
  size_t addressBytes;
  size_t local, localPort;
  std::optional<size_t> remote, remotePort, state;
  size_t pid;
};

const rowLayout layouts[] = {
    {"tcp", 24, 4, 4, 8, 12, 16, 0, 20},
    {"tcp6", 56, 16, 0, 20, 24, 44, 48, 52},
    {"udp", 12, 4, 0, 4, std::nullopt, std::nullopt, std::nullopt, 8},
    {"udp6", 28, 16, 0, 20, std::nullopt, std::nullopt, std::nullopt, 24},
};

// By state number: 6, 7, 9, 10 and 12 are the ways of closing that people need not tell apart.
const std::array<std::string_view, 13> stateNames = {
    "",           // no state
    "closed",     // 1
    "listening",  // 2
    "syn sent",   // 3
    "syn received",
    "established",
    "closing",     // 6, FIN_WAIT1
    "closing",     // 7, FIN_WAIT2
    "close wait",  // 8
    "closing",     // 9, CLOSING
    "closing",     // 10, LAST_ACK
    "time wait",   // 11
    "closing",     // 12, DELETE_TCB
};

constexpr std::string_view malwarePorts[] = {"3333", "4444", "5555", "6667", "7777", "14444"};

uint32_t number(std::span<const std::byte> bytes, size_t at) {
  return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
         static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

std::string endpointAt(std::span<const std::byte> row, size_t address, size_t bytes, size_t port) {
  auto raw = row.subspan(address, bytes);
  return endpoint(std::span(reinterpret_cast<const uint8_t*>(raw.data()), raw.size()), number(row, port));
}

}  // namespace

std::string tcpState(uint32_t n) { return n < stateNames.size() ? std::string(stateNames[n]) : ""; }

std::vector<conn> connRows(std::span<const std::byte> table, socketTable kind) {
  const rowLayout& l = layouts[static_cast<size_t>(kind)];
  std::vector<conn> rows;
  if (table.size() < 4) return rows;
  uint64_t count = number(table, 0);
  uint64_t whole = (table.size() - 4) / l.size;
  for (uint64_t i = 0; i < count && i < whole; ++i) {
    auto row = table.subspan(4 + l.size * i, l.size);
    conn c;
    c.Proto = l.proto;
    c.Local = endpointAt(row, l.local, l.addressBytes, l.localPort);
    c.PID = number(row, l.pid);
    if (l.state) {
      c.State = tcpState(number(row, *l.state));
      if (c.State != "listening") c.Remote = endpointAt(row, *l.remote, l.addressBytes, *l.remotePort);
    }
    rows.push_back(std::move(c));
  }
  return rows;
}

void nameOwners(std::vector<conn>& conns, const std::vector<process>& procs) {
  std::map<int64_t, std::string> names;
  for (const process& p : procs) names[p.PID] = p.Name;
  for (conn& c : conns) {
    auto it = names.find(c.PID);
    c.Process = it == names.end() ? "" : it->second;
  }
}

connVerdict judgeConnections(const std::vector<conn>& conns, const std::vector<process>& procs,
                             std::string_view windowsFolder) {
  std::map<int64_t, const process*> byPID;
  for (const process& p : procs) byPID[p.PID] = &p;
  const process none;

  connVerdict v;
  for (const conn& c : conns) {
    if (c.State == "listening") ++v.listening;
    auto remote = splitHostPort(c.Remote);
    if (!remote || !publicIP(remote->first)) continue;
    ++v.toInternet;
    auto found = byPID.find(c.PID);
    const process& owner = found == byPID.end() ? none : *found->second;
    const std::string& program = owner.Path.empty() ? c.Process : owner.Path;
    std::string head =
        strf("%s to %s, PID %lld", program.c_str(), c.Remote.c_str(), static_cast<long long>(c.PID));
    auto raise = [&](const char* level, const char* title, const char* why, std::string evidence) {
      v.findings.push_back({level, title, why, std::move(evidence)});
    };
    if (writable(lower(owner.Path), windowsFolder) == "temp")
      raise("high", "Connection to the internet from a program in a temporary folder",
            "Look up the address and the hash of the program.", head);
    std::string name = lower(owner.Name);
    if (isCommandLineProgram(name) || name == "notepad.exe" || name == "calc.exe")
      raise("high", "Windows tool with a connection to the internet",
            "These programs rarely need one. Malware uses them, or hides in them.",
            head + ": " + owner.Command);
    for (std::string_view port : malwarePorts)
      if (remote->second == port)
        raise("medium", "Connection to a port that malware likes",
              "Often used by crypto miners, remote shells and chat bots. Other software can use it too.",
              head);
  }
  return v;
}
