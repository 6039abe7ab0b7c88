// What the host steps read from the machine as bytes or text: the socket tables, the
// command lines that wmic prints and the hosts file. Whatever comes, only whole rows are
// read, the texts made from rows are valid UTF-8, and no line is made up that the input
// did not hold.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "base/text.h"
#include "collectors/host/connrules.h"
#include "collectors/host/netconfig.h"
#include "collectors/host/processrules.h"

static void check(bool ok) {
  if (!ok) std::abort();
}

static bool valid(const std::string& text) { return validUTF8(text) == text; }

static void socketRows(std::span<const std::byte> table) {
  constexpr size_t rowSize[] = {24, 56, 12, 28};
  for (socketTable kind : {socketTable::tcp, socketTable::tcp6, socketTable::udp, socketTable::udp6}) {
    auto rows = connRows(table, kind);
    size_t whole = table.size() < 4 ? 0 : (table.size() - 4) / rowSize[static_cast<int>(kind)];
    check(rows.size() <= whole);
    bool tcp = kind == socketTable::tcp || kind == socketTable::tcp6;
    for (const conn& c : rows) {
      check(valid(c.Local) && valid(c.Remote) && valid(c.State));
      check(!c.Local.empty() && c.Local.size() <= 47);  // "[" + 39 + "]:" + 5
      check(tcp || (c.Remote.empty() && c.State.empty()));
      check(c.PID >= 0 && c.PID <= UINT32_MAX);
    }
  }
}

// The step reads wmic's output once it is UTF-8, as every saved output is.
static void wmicOutput(const std::string& text) {
  for (const auto& [pid, line] : wmicCommandLines(text)) {
    check(valid(line));
    check(text.find(line) != std::string::npos);
    (void)pid;
  }
}

static void hostsFile(std::string_view text) {
  for (const std::string& line : redirectedSites(text)) {
    check(!line.empty() && line[0] != '#');
    check(text.find(line) != std::string_view::npos);
    check(line.find('\n') == std::string::npos);
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  socketRows(std::as_bytes(std::span(data, size)));
  wmicOutput(validUTF8(text));
  hostsFile(text);
  return 0;
}
