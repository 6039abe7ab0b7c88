#pragma once
// The one record of a collection run, reached by every step.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engine/leads.h"
#include "engine/options.h"
#include "engine/step.h"
#include "records/account.h"
#include "records/autorun.h"
#include "records/connection.h"
#include "records/fileinfo.h"
#include "records/hashes.h"
#include "records/host.h"
#include "records/login.h"
#include "records/process.h"

class bundle;

// A log cut down for the AI folder, written there as "ai/logs/" + name.
struct aiLog {
  std::string name;
  std::string data;
};

// The most a log handed to the AI folder keeps: its last 2800 KiB, from a line start.
inline constexpr size_t aiLogCap = 2'867'200;

// Held by std::shared_ptr: every step keeps its run alive, so a step left behind by the
// scheduler never touches a run that is gone.
struct run {
  explicit run(options opts, std::chrono::system_clock::time_point began = std::chrono::system_clock::now());
  run(const run&) = delete;
  run& operator=(const run&) = delete;

  options o;
  std::shared_ptr<bundle> b;  // the open package, once a folder with room was found
  leadList leads;
  std::chrono::system_clock::time_point start;
  std::chrono::system_clock::time_point since;  // collectors keep what changed after it
  bool admin = false;
  hostInfo host;                           // read before the package is named
  std::mutex mu;                           // guards ai, samples, sampled, hashes, procs, users, autoruns
  std::vector<stepResult> steps;           // appended by the scheduler only, in plan order
  std::set<std::string> samples;           // paths already considered for a sample
  int64_t sampled = 0;                     // bytes copied as samples so far
  std::map<std::string, ::hashes> hashes;  // digests by "path|size|modified"
  std::stop_source stopAll;
  // The process list, in listing order. Its step publishes it whole under mu, so a later
  // step never sees it half written even when the process step was left behind.
  std::vector<process> procs;
  // The socket tables' rows, filled by the network step alone.
  std::vector<conn> conns;
  // The local accounts and the profiles' users, filled by the users step alone. Like procs it
  // is published whole under mu, as the step may be left behind while the reports read.
  std::vector<account> users;
  // The automatic starts in the order they were found, appended under mu by the
  // persistence steps, which may be left behind while the next one runs.
  std::vector<autorun> autoruns;
  // The successful logins the event rules found, oldest first once their step has ended.
  std::vector<login> logins;
  // The recently changed files, in the order the walk of the disk found them.
  std::vector<fileInfo> files;
  // Logs handed to the AI folder, in the order they came.
  std::vector<aiLog> ai;

  // Keeps the end of a log for the AI folder; an empty log is not kept.
  void forAI(std::string name, std::string_view data);

  // Closes stopAll; true for the call that closed it, false when it was closed already.
  bool closeStopAll() { return stopAll.request_stop(); }
};

// The same wall-clock time, days calendar days earlier in the local time zone, so a
// change of daylight saving time in between does not shift the hour.
std::chrono::system_clock::time_point localDaysBefore(std::chrono::system_clock::time_point t, int64_t days);
