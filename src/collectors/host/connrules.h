#pragma once
// The system's socket tables as records, and what connections to the internet say about
// the machine. Portable, so that hostile or broken tables are tested everywhere.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/connection.h"
#include "records/process.h"

// The four tables, in the order they are read.
enum class socketTable { tcp, tcp6, udp, udp6 };

// The records of one raw table as the system returned it: a 32-bit row count, then rows of
// the table's fixed layout. Rows the bytes do not hold whole are not read.
std::vector<conn> connRows(std::span<const std::byte> table, socketTable kind);

// The name of a TCP state number; empty outside 1 to 12.
std::string tcpState(uint32_t number);

struct connFinding {
  std::string level, title, why, evidence;
};

struct connVerdict {
  std::vector<connFinding> findings;
  int listening = 0;
  int toInternet = 0;
};

// Counts the listening sockets and the connections to public addresses, and raises the
// leads of the latter, judging each owner by its record in `procs`. `windowsFolder` is the
// machine's Windows folder.
connVerdict judgeConnections(const std::vector<conn>& conns, const std::vector<process>& procs,
                             std::string_view windowsFolder);

// The owner names from the process list; a later record with the same ID wins.
void nameOwners(std::vector<conn>& conns, const std::vector<process>& procs);
