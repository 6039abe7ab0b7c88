#pragma once
// Events that come from files rather than from the live log service (exported XML, event log
// files copied off a machine or out of a package) go through the same reading and the same
// rules as a collection's, so there is one set of rules.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "access/evtx.h"
#include "base/error.h"
#include "base/source.h"
#include "collectors/logs/eventread.h"
#include "engine/leads.h"
#include "records/login.h"
#include "win/paths.h"

struct run;

// One line of trouble about something read; it names what it concerns.
using replayNote = std::function<void(const std::string&)>;

class eventReplay {
 public:
  // The rules see the Windows folder C:\Windows: files from elsewhere do not say theirs.
  explicit eventReplay(replayNote note);

  // One event as its XML rendering; `where` names it in a note when it cannot be read.
  void event(std::string_view xml, const std::string& where);

  // The records of an event log file read from `in`, which stands at the file's start; the
  // notes name `where`. False when `in` does not begin as an event log file (nothing read);
  // an error when its start could not be read or is only the beginning of one.
  result<bool> eventLog(source& in, const std::string& where);

  // The leads so far, as leads.json holds them.
  std::vector<lead> leads() const;

  int64_t events = 0;  // events met, those that could not be read included
  int64_t kept = 0;    // events the rules would write to the events files

 private:
  void judge(std::optional<eventMap> e, const std::string& where);

  replayNote note;
  std::shared_ptr<run> r;
  windowsPlace at;
  std::vector<login> logins;
};

// Calls onFile for every file at `path`: the path itself, or the files of a folder and of
// its folders, in name order, down to `depth` folders deep. Paths that cannot be looked at
// go to onError; false when there was one.
bool forEachFile(const std::string& path, int depth, const std::function<void(const std::string&)>& onFile,
                 const std::function<void(const std::string& path, const error&)>& onError);
