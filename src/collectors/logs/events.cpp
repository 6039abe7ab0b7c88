#include "collectors/logs/events.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "collect/lines.h"
#include "collectors/logs/eventrules.h"
#include "engine/run.h"
#include "engine/step.h"
#include "package/bundle.h"
#include "package/jsonout.h"

const std::vector<eventQuery> eventQueries = {
    {"security", "Security", "1102,4616,4697,4698,4699,4702,4719,4720,4722,4723,4724,4726", 30000},
    {"security", "Security", "4625,4648,4728,4732,4738,4740,4756,4778", 60000},
    {"security", "Security", "4624,4688,4771,4776", 80000},
    {"system", "System", "41,104,1074,6005,6006,6008,7040,7045", 20000},
    {"powershell", "Microsoft-Windows-PowerShell/Operational", "4104", 15000},
    {"powershell", "Windows PowerShell", "400", 5000},
    {"security", "Microsoft-Windows-Windows Defender/Operational",
     "1006,1007,1008,1013,1015,1116,1117,1118,1119,5001,5004,5007,5010,5012", 5000},
    {"security", "Microsoft-Windows-TaskScheduler/Operational", "106,140,141", 5000},
    {"security", "Microsoft-Windows-TerminalServices-LocalSessionManager/Operational", "21,22,23,24,25",
     10000},
    {"security", "Microsoft-Windows-TerminalServices-RemoteConnectionManager/Operational", "1149", 10000},
    {"system", "Microsoft-Windows-WMI-Activity/Operational", "5860,5861", 2000},
    {"system", "Microsoft-Windows-Bits-Client/Operational", "59", 2000},
    {"sysmon", "Microsoft-Windows-Sysmon/Operational", "1,6,8,11,13,15,19,20,21,25", 60000},
    {"sysmon", "Microsoft-Windows-Sysmon/Operational", "3,22", 30000},
    {"security", "OpenSSH/Operational", "4", 10000},
};

namespace {

constexpr long fileNotFound = 2;
constexpr long elementNotFound = 1168;
constexpr long channelNotFound = 15007;
constexpr long notImplemented = 120;

constexpr int64_t dayMillis = 86'400'000;

bool absentLog(long code) {
  return code == fileNotFound || code == elementNotFound || code == channelNotFound;
}

}  // namespace

std::string eventQueryText(const std::string& ids, int64_t days) {
  std::string either;
  size_t from = 0;
  for (;;) {
    size_t comma = ids.find(',', from);
    if (!either.empty()) either += " or ";
    either += "EventID=" + ids.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  return strf("*[System[(%s) and TimeCreated[timediff(@SystemTime) <= %lld]]]", either.c_str(),
              static_cast<long long>(days * dayMillis));
}

void collectEvents(step& s, eventSource& source, const sidNamer& nameOf) {
  std::map<std::string, std::vector<eventMap>> groups;
  std::vector<login> logins;
  int64_t total = 0;
  for (const eventQuery& row : eventQueries) {
    if (s.over()) break;
    int64_t limit = s.r.o.quick ? row.limit / 5 : row.limit;
    auto opened = source.query(row.channel, eventQueryText(row.ids, s.r.o.days));
    if (!opened) {
      if (absentLog(opened.error().code)) continue;
      // Functions that exist and do nothing are no event log at all: the step ends as it does
      // on a Windows without them, unless a log was read before.
      if (opened.error().code == notImplemented) {
        if (total == 0) return;
        break;
      }
      s.warn("%s: %s", row.channel.c_str(), opened.error().text().c_str());
      continue;
    }
    int64_t kept = 0;
    // The limit is looked at between batches, so a row may keep up to 63 events more.
    while (kept < limit && !s.over()) {
      std::vector<std::string> batch = (*opened)->next();
      if (batch.empty()) break;
      for (const std::string& xml : batch) {
        std::optional<eventMap> e = readEvent(xml, nameOf);
        if (!e || !look(s, logins, *e)) continue;
        groups[row.group].push_back(std::move(*e));
        ++kept;
      }
    }
    opened->reset();
    if (kept >= limit)
      s.warn("%s: only the newest %lld of these events were turned into text", row.channel.c_str(),
             static_cast<long long>(limit));
    total += kept;
  }

  // The events came newest first; the run's readers want the oldest first.
  std::stable_sort(logins.begin(), logins.end(),
                   [](const login& a, const login& b) { return a.Time < b.Time; });
  s.r.publish(s.name, [&](recordLists& l) { l.logins = std::move(logins); });

  for (auto& [group, events] : groups) {
    std::stable_sort(events.begin(), events.end(), [](const eventMap& a, const eventMap& b) {
      return a.at("TimeCreated") < b.at("TimeCreated");
    });
    std::string name = "events-" + group + ".jsonl";
    writeLines(s, name, events);
    std::string newest;
    for (size_t i = events.size() > aiEventLines ? events.size() - aiEventLines : 0; i < events.size(); ++i)
      newest += jsonLine(nlohmann::ordered_json(events[i]));
    s.r.forAI(s.name, name, newest);
  }
  s.say("%lld events", static_cast<long long>(total));
}
