#pragma once
// The step "Event logs, as files": copies of the event logs in the log service's own
// format, exported by the service since it holds the live files open.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/error.h"

class step;

// The logs, in the order they are exported.
extern const std::vector<std::string> eventChannels;

// Asks the log service to export a channel's events that match the query into target.
// The error carries the system's code: 2, 1168 and 15007 for a log this machine lacks,
// 120 when the function is a stub that does nothing (as under Wine).
using exportCall =
    std::function<status(const std::string& channel, const std::string& query, const std::string& target)>;

// Where the event files step looks and how it exports: the machine's log folder, the
// service's export function (none on a Windows without it) and the free room on a disk; or a
// test's folder and functions standing for them.
struct eventFilePlaces {
  std::string logs;  // the live .evtx files: the system folder's winevt\Logs
  exportCall exporter;
  std::function<int64_t(const std::string& path)> freeSpace;  // -1 when unknown
};

// The query for a live log of `size` bytes (negative when its size is unknown) on a disk
// with `free` bytes free (-1 when unknown): every event, or the last `days` days when the
// log is too large for the bound or for the disk.
struct exportChoice {
  std::string query;
  bool cut = false;  // the time window applies
};
exportChoice exportQuery(int64_t size, int64_t free, bool quick, int64_t days);

// The live file of a channel: "/" becomes "%4", as the log service names them.
std::string liveLogName(const std::string& channel);

// Copies of the 33 logs under "events/".
void stepEventFiles(step& s);

// The same with the given places.
void collectEventFiles(step& s, const eventFilePlaces& at);
