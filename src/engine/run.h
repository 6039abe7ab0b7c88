#pragma once
// The one record of a collection run, reached by every step.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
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
#include "records/amcacheentry.h"
#include "records/autorun.h"
#include "records/browserdownload.h"
#include "records/browservisit.h"
#include "records/connection.h"
#include "records/deletedfile.h"
#include "records/fileinfo.h"
#include "records/hashes.h"
#include "records/host.h"
#include "records/login.h"
#include "records/openedfile.h"
#include "records/prefetchrun.h"
#include "records/process.h"
#include "records/srumrow.h"
#include "records/started.h"

class bundle;

// A log cut down for the AI folder, written there as "ai/logs/" + name.
struct aiLog {
  std::string name;
  std::string data;
};

// The most a log handed to the AI folder keeps: its last 2800 KiB, from a line start.
inline constexpr size_t aiLogCap = 2'867'200;

// What the steps gather for the reports, each list filled by the steps of its subject.
struct recordLists {
  std::vector<process> procs;              // in listing order, published whole by the process step
  std::vector<conn> conns;                 // the socket tables' rows
  std::vector<account> users;              // the local accounts and the profiles' users
  std::vector<autorun> autoruns;           // the automatic starts, in the order they were found
  std::vector<login> logins;               // the successful logins the event rules found, oldest first
  std::vector<fileInfo> files;             // the recently changed files, in the order the walk found them
  std::vector<started> volumeRuns;         // the runs that the hive files on the volume hold
  std::vector<started> runs;               // every trace of a started program, newest first
  std::vector<amcacheEntry> amcache;       // the program files that the Amcache hive describes
  std::vector<prefetchRun> prefetch;       // what each Prefetch file says
  std::vector<srumNetwork> network;        // the first rows of the network use that SRUM records
  std::vector<browserVisit> visits;        // the first of the browsers' visits
  std::vector<browserDownload> downloads;  // what the browsers downloaded
  std::vector<fileOpened> opened;          // the files users opened, from their shortcuts and jump lists
  std::vector<deletedFile> deleted;        // the recycle bins' records
  std::vector<aiLog> ai;                   // logs handed to the AI folder, in the order they came
};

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
  hostInfo host;  // read before the package is named
  // Guards samples, sampled, hashes and, until they are closed, the record lists.
  mutable std::mutex mu;
  std::vector<stepResult> steps;           // appended by the scheduler only, in plan order
  std::set<std::string> samples;           // paths already considered for a sample
  int64_t sampled = 0;                     // bytes copied as samples so far
  std::map<std::string, ::hashes> hashes;  // digests by "path|size|modified"
  std::stop_source stopAll;

  // The one way a step changes the record lists: under mu, and only until the lists are
  // closed. A step left behind by the scheduler may end while the report is being written;
  // what it publishes then is dropped, with one note naming the step. False when dropped.
  bool publish(const std::string& stepName, const std::function<void(recordLists&)>& change);
  // For a step that builds on what an earlier step published; under mu, so it never sees
  // a list half written.
  void read(const std::function<void(const recordLists&)>& look) const;
  // Ends publishing and gives the lists as they stay from now on. Called when the steps have
  // ended; calling it again gives the same lists.
  const recordLists& closeRecords();
  // The closed lists, read without a lock; only after closeRecords.
  const recordLists& records() const;
  // One note per step whose records came after the lists were closed.
  std::vector<std::string> lateNotes() const;

  // Keeps the end of a log for the AI folder; an empty log is not kept. Published like the
  // records, so a late step's log is dropped the same way.
  void forAI(const std::string& stepName, std::string name, std::string_view data);

  // Closes stopAll; true for the call that closed it, false when it was closed already.
  bool closeStopAll() { return stopAll.request_stop(); }

 private:
  recordLists lists_;
  std::atomic<bool> closed_ = false;  // set under mu; read alone once the lists are closed
  std::vector<std::string> late_;
};

// The same wall-clock time, days calendar days earlier in the local time zone, so a
// change of daylight saving time in between does not shift the hour.
std::chrono::system_clock::time_point localDaysBefore(std::chrono::system_clock::time_point t, int64_t days);
