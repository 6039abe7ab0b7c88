// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
// clang-format on

#include <mutex>
#include <optional>
#include <vector>

#include "collect/lines.h"
#include "collectors/host/connrules.h"
#include "collectors/host/network.h"
#include "engine/run.h"
#include "engine/step.h"
#include "package/bundle.h"
#include "sys/windows.h"
#include "win/paths.h"

namespace {

using tableFunction = DWORD(WINAPI*)(PVOID, PDWORD, BOOL, ULONG, ULONG, ULONG);

constexpr DWORD firstSize = 64 * 1024;
constexpr DWORD largestTable = 64 << 20;

// One socket table as the system gives it, or nothing when it cannot be read.
std::optional<std::vector<std::byte>> table(const char* function, ULONG family, ULONG tableClass) {
  auto call = systemFunction<tableFunction>(L"iphlpapi.dll", function);
  if (!call) return std::nullopt;
  DWORD size = firstSize;
  for (int calls = 0; calls < 6; ++calls) {
    std::vector<std::byte> buf(size);
    DWORD asked = size;
    DWORD got = call(buf.data(), &asked, FALSE, family, tableClass, 0);
    if (got == NO_ERROR) return buf;
    if (got != ERROR_INSUFFICIENT_BUFFER || asked > largestTable) return std::nullopt;
    size = asked + 16 * 1024;
  }
  return std::nullopt;
}

struct tableCall {
  socketTable kind;
  const char* function;
  ULONG family;
  ULONG tableClass;
};

const tableCall tables[] = {
    {socketTable::tcp, "GetExtendedTcpTable", AF_INET, 5},
    {socketTable::tcp6, "GetExtendedTcpTable", AF_INET6, 5},
    {socketTable::udp, "GetExtendedUdpTable", AF_INET, 1},
    {socketTable::udp6, "GetExtendedUdpTable", AF_INET6, 1},
};

}  // namespace

void stepNetwork(step& s) {
  std::vector<process> procs;
  s.r.read([&](const recordLists& l) { procs = l.procs; });
  std::vector<conn> conns;
  for (const tableCall& t : tables) {
    auto raw = table(t.function, t.family, t.tableClass);
    if (!raw) continue;
    auto rows = connRows(*raw, t.kind);
    conns.insert(conns.end(), rows.begin(), rows.end());
  }
  nameOwners(conns, procs);
  connVerdict v = judgeConnections(conns, procs, place().windows);
  for (const connFinding& f : v.findings)
    s.r.leads.add(f.level, f.title, f.why, "connections.jsonl", f.evidence);
  writeLines(s, "connections.jsonl", conns);
  s.say("%d listening, %d to the internet", v.listening, v.toInternet);
  s.r.publish(s.name, [&](recordLists& l) { l.conns = std::move(conns); });
}
