#include "collectors/logs/events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/text.h"
#include "collect/primitives.h"
#include "collectors/eventxml.h"

namespace {

using list = std::vector<std::string>;

// Stands for the log service: each channel's events newest first, of which a query gives
// those of its event IDs, or the code a channel's query fails with. The log service's
// functions do not exist under Wine, so the loop is fed here as EvtNext and EvtRender feed it.
class renderedEvents : public eventSource {
 public:
  std::map<std::string, list> events;
  std::map<std::string, long> failures;
  list asked;  // channel and query of every query, in order
  std::function<void()> afterFirstBatch;

  result<std::unique_ptr<eventBatches>> query(const std::string& channel, const std::string& xpath) override {
    asked.push_back(channel + " " + xpath);
    if (auto f = failures.find(channel); f != failures.end())
      return std::unexpected(error{{}, {}, f->second, "the service says no"});
    list matching;
    for (const std::string& xml : events[channel]) {
      size_t at = xml.find("<EventID>") + 9;
      std::string id = "EventID=" + xml.substr(at, xml.find('<', at) - at);
      if (xpath.find(id + ")") != std::string::npos || xpath.find(id + " ") != std::string::npos)
        matching.push_back(xml);
    }
    return std::unique_ptr<eventBatches>(new batches(*this, std::move(matching)));
  }

 private:
  struct batches : eventBatches {
    batches(renderedEvents& from, list all) : from(from), all(std::move(all)) {}
    std::vector<std::string> next() override {
      size_t end = std::min(at + 64, all.size());
      list batch(all.begin() + static_cast<long>(at), all.begin() + static_cast<long>(end));
      at = end;
      if (!batch.empty() && from.afterFirstBatch) std::exchange(from.afterFirstBatch, nullptr)();
      return batch;
    }
    renderedEvents& from;
    const list all;
    size_t at = 0;
  };
};

// A time of the day of the collection, in the log service's form; later n is later.
std::string timeOf(int n) { return strf("2024-05-02T10:00:00.%07dZ", n); }

std::string plain(const std::string& id, int n, const std::string& channel) {
  return "<Event xmlns='http://schemas.microsoft.com/win/2004/08/events/event'><System><EventID>" + id +
         "</EventID><TimeCreated SystemTime='" + timeOf(n) + "'/><Channel>" + channel +
         "</Channel></System></Event>";
}

list lineTimes(const std::string& jsonl) {
  list times;
  for (const auto& row : jsonLines(jsonl))
    times.push_back(row["EventID"].get<std::string>() + "@" +
                    row["TimeCreated"].get<std::string>().substr(20, 7));
  return times;
}

const std::string security = "Security";
const std::string defender = "Microsoft-Windows-Windows Defender/Operational";
const std::string powershell = "Microsoft-Windows-PowerShell/Operational";
const std::string sysmon = "Microsoft-Windows-Sysmon/Operational";

}  // namespace

TEST(EventQueries, TheQueryOfARow) {
  EXPECT_EQ(eventQueryText("4104", 30),
            "*[System[(EventID=4104) and TimeCreated[timediff(@SystemTime) <= 2592000000]]]");
  EXPECT_EQ(eventQueryText("3,22", 1),
            "*[System[(EventID=3 or EventID=22) and TimeCreated[timediff(@SystemTime) <= 86400000]]]");
}

// The rows as the program's description lists them, written out on their own: an ID that
// is mistyped or missing would quietly collect nothing of it.
TEST(EventQueries, EveryRowAsDescribed) {
  struct row {
    std::string group, channel, ids;
    int64_t limit;
    bool operator==(const row&) const = default;
  };
  const std::vector<row> described = {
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
  std::vector<row> actual;
  for (const eventQuery& q : eventQueries) actual.push_back({q.group, q.channel, q.ids, q.limit});
  ASSERT_EQ(actual.size(), described.size());
  for (size_t i = 0; i < described.size(); ++i)
    EXPECT_TRUE(actual[i] == described[i])
        << "row " << i + 1 << ": " << actual[i].group << " | " << actual[i].channel << " | " << actual[i].ids
        << " | " << actual[i].limit;
}

TEST(CollectEvents, GroupsSortedByTimeWithNotesLoginsAndTheAICopy) {
  collection c;
  renderedEvents log;
  // Newest first, as the service gives them.
  log.events[security] = {
      logonXML(timeOf(9), "10", "bob", "185.220.101.4"),
      logonXML(timeOf(7), "5", "svc", "-"),  // a service: dropped
      logonXML(timeOf(3), "2", "alice", "-"),
  };
  log.events[defender] = {eventXML({.provider = "Microsoft-Windows-Windows Defender",
                                    .id = "5001",
                                    .time = timeOf(5),
                                    .channel = defender,
                                    .sid = "S-1-5-18"})};
  std::string broken = plain("6006", 6, "System");
  broken.resize(broken.size() - 8);
  log.events["System"] = {plain("6005", 8, "System"), broken, plain("41", 2, "System")};
  log.events[powershell] = {
      eventXML(
          {.id = "4104",
           .time = timeOf(4),
           .channel = powershell,
           .data = {{"ScriptBlockText", "Get-Date"}, {"Path", "C:\\Windows\\system32\\a.ps1"}}}),  // dropped
      eventXML({.id = "4104",
                .time = timeOf(1),
                .channel = powershell,
                .data = {{"ScriptBlockText", "Get-Date"}}}),
  };
  log.failures["Windows PowerShell"] = 5;   // refused: a note
  log.failures[sysmon] = 15007;             // not installed: silence
  log.failures["OpenSSH/Operational"] = 2;  // silence
  log.failures["Microsoft-Windows-Bits-Client/Operational"] = 1168;

  collectEvents(*c.s, log, [](const std::string& sid) { return "named " + sid; });

  EXPECT_EQ(c.notes(), (list{"Windows PowerShell: the service says no"}));
  EXPECT_EQ(c.s->notes().found, "6 events");
  ASSERT_EQ(log.asked.size(), 15u);
  EXPECT_EQ(log.asked[4],
            powershell + " *[System[(EventID=4104) and TimeCreated[timediff(@SystemTime) <= 2592000000]]]");
  EXPECT_EQ(
      leadLines(*c.r),
      (list{"high | Remote desktop login from the internet | events-security.jsonl | " + timeOf(9) +
                " bob from 185.220.101.4",
            "high | Virus scanner was switched off | events-security.jsonl | " + timeOf(5) + " event 5001"}));

  auto entries = c.packaged();
  EXPECT_EQ(lineTimes(entries["events-security.jsonl"]),
            (list{"4624@0000003", "5001@0000005", "4624@0000009"}));
  EXPECT_EQ(lineTimes(entries["events-system.jsonl"]), (list{"41@0000002", "6005@0000008"}));
  EXPECT_EQ(lineTimes(entries["events-powershell.jsonl"]), (list{"4104@0000001"}));
  EXPECT_FALSE(entries.contains("events-sysmon.jsonl"));
  // Keys in ascending order, compact, one event a line.
  EXPECT_EQ(trimmedLines(entries["events-security.jsonl"])[1],
            "{\"Channel\":\"" + defender +
                "\",\"Computer\":\"WS01.corp.example\",\"EventID\":\"5001\",\"Provider\":\"Microsoft-Windows-"
                "Windows Defender\",\"TimeCreated\":\"" +
                timeOf(5) + "\",\"User\":\"named S-1-5-18\"}");

  list ai;
  for (const aiLog& l : c.r->closeRecords().ai) {
    ai.push_back(l.name);
    EXPECT_EQ(l.data, entries[l.name]) << l.name;
  }
  EXPECT_EQ(ai, (list{"events-powershell.jsonl", "events-security.jsonl", "events-system.jsonl"}));

  list logins;
  for (const login& l : c.r->closeRecords().logins)
    logins.push_back(l.Time.substr(20, 7) + " " + l.User + " " + l.From);
  EXPECT_EQ(logins, (list{"0000003 CORP\\alice ", "0000009 CORP\\bob 185.220.101.4"}));
}

TEST(CollectEvents, TheLimitOfARowIsLookedAtBetweenBatches) {
  options quick;
  quick.quick = true;
  collection c(quick);
  renderedEvents log;
  // 1000 events of the Bits client; with -quick its row keeps 400, in whole batches of 64.
  for (int n = 1000; n > 0; --n)
    log.events["Microsoft-Windows-Bits-Client/Operational"].push_back(
        plain("59", n, "Microsoft-Windows-Bits-Client/Operational"));
  collectEvents(*c.s, log, {});
  EXPECT_EQ(
      c.notes(),
      (list{"Microsoft-Windows-Bits-Client/Operational: only the newest 400 of these events were turned into "
            "text"}));
  EXPECT_EQ(c.s->notes().found, "448 events");
  auto times = lineTimes(c.packaged()["events-system.jsonl"]);
  ASSERT_EQ(times.size(), 448u);
  EXPECT_EQ(times.front(), "59@0000553");  // the newest 448, oldest first
  EXPECT_EQ(times.back(), "59@0001000");
}

TEST(CollectEvents, TheAIFolderGetsTheNewest12000OfAGroup) {
  collection c;
  renderedEvents log;
  for (int n = 20000; n > 0; --n) log.events[sysmon].push_back(plain("11", n, sysmon));
  collectEvents(*c.s, log, {});
  EXPECT_EQ(c.s->notes().found, "20000 events");
  std::string file = c.packaged()["events-sysmon.jsonl"];
  EXPECT_EQ(jsonLines(file).size(), 20000u);
  ASSERT_EQ(c.r->closeRecords().ai.size(), 1u);
  const std::string& handed = c.r->closeRecords().ai[0].data;
  EXPECT_EQ(std::count(handed.begin(), handed.end(), '\n'), 12000);
  EXPECT_TRUE(file.ends_with(handed));
  EXPECT_EQ(lineTimes(handed).front(), "11@0008001");
}

TEST(CollectEvents, AStopEndsTheReadingAndKeepsWhatCame) {
  collection c;
  renderedEvents log;
  for (int n = 200; n > 0; --n) log.events[security].push_back(logonXML(timeOf(n), "2", "bob", "-"));
  log.events["System"] = {plain("6005", 1, "System")};
  log.afterFirstBatch = [&] { c.s->stop.request_stop(); };
  collectEvents(*c.s, log, {});
  EXPECT_EQ(log.asked.size(), 3u);  // the third Security row was being read
  EXPECT_EQ(c.s->notes().found, "64 events");
  auto entries = c.packaged();
  EXPECT_EQ(jsonLines(entries["events-security.jsonl"]).size(), 64u);
  EXPECT_FALSE(entries.contains("events-system.jsonl"));
  EXPECT_EQ(c.r->closeRecords().logins.size(), 64u);
  EXPECT_EQ(c.r->closeRecords().logins.front().Time, timeOf(137));
}

TEST(CollectEvents, FunctionsThatDoNothingEndTheStepWithoutAWord) {
  collection c;
  renderedEvents log;
  for (const auto& q : eventQueries) log.failures[q.channel] = 120;
  collectEvents(*c.s, log, {});
  EXPECT_EQ(log.asked.size(), 1u);
  EXPECT_TRUE(c.notes().empty());
  EXPECT_EQ(c.s->notes().found, "");
  EXPECT_TRUE(c.r->closeRecords().ai.empty());
  EXPECT_TRUE(c.entryNames().empty());
}
