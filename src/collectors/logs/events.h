#pragma once
// The step "Event logs, as text": security-relevant events of the last days, read through
// the log service, judged by the event rules and written as one JSON Lines file per group.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "collectors/logs/eventread.h"

class step;

struct eventQuery {
  std::string group;    // the middle of the file name: events-<group>.jsonl
  std::string channel;  // the log
  std::string ids;      // event IDs, comma-separated
  int64_t limit;        // the most events kept from this row; a fifth of it with -quick
};

// The rows in the order they are read.
extern const std::vector<eventQuery> eventQueries;

// The XPath query of a row: the IDs and the age bound of `days` days, in milliseconds.
std::string eventQueryText(const std::string& ids, int64_t days);

// Events of a query, newest first, as the log service renders them.
class eventBatches {
 public:
  virtual ~eventBatches() = default;
  // Up to 64 more events as XML text; events that could not be rendered are left out.
  // Empty at the end, after a time-out or an error.
  virtual std::vector<std::string> next() = 0;
};

// Where the step reads events: the machine's event log service, or a test's rendered events.
class eventSource {
 public:
  virtual ~eventSource() = default;
  // The error carries the system's code: 2, 1168 and 15007 for a log this machine lacks,
  // 120 when the service's functions are stubs that do nothing (as under Wine).
  virtual result<std::unique_ptr<eventBatches>> query(const std::string& channel,
                                                      const std::string& xpath) = 0;
};

constexpr int64_t aiEventLines = 12000;

// The events files, their newest part for the AI folder, and the run's logins in time order.
void stepEvents(step& s);

// The same, reading the given source; names of security identifiers from nameOf.
void collectEvents(step& s, eventSource& source, const sidNamer& nameOf);
