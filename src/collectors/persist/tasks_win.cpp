#include <mutex>
#include <string>
#include <vector>

#include "base/stamp.h"
#include "base/text.h"
#include "collect/copy.h"
#include "collect/lines.h"
#include "collect/patterns.h"
#include "collect/readfile.h"
#include "collect/writable.h"
#include "collectors/persist/startrecord.h"
#include "collectors/persist/taskrules.h"
#include "collectors/persist/tasks.h"
#include "collectors/persist/taskxml.h"
#include "engine/run.h"
#include "engine/step.h"
#include "package/bundle.h"
#include "win/paths.h"
#include "win/profiles.h"
#include "win/registry.h"

namespace {

constexpr int walkDepth = 8;
constexpr int64_t keepBytes = 1 << 20;

const char* const hiddenTitle = "Scheduled task that is marked as hidden";
const char* const hiddenWhy = "Some update programs do this.";
const char* const cacheTitle = "Scheduled task that is hidden from Windows";
const char* const cacheWhy =
    "Its security entry was removed, so Task Scheduler does not show it. That does not happen by accident.";
const char* const recentTitle = "Automatic starts added or changed in the last days";
const char* const recentWhy = "Normal after installing software. Compare the dates with what you did.";

std::string relativeTo(const std::string& folder, const std::string& path) {
  if (!path.starts_with(folder)) return path;
  size_t from = folder.size();
  while (from < path.size() && (path[from] == '\\' || path[from] == '/')) ++from;
  return path.substr(from);
}

// Reads one task file into rows and automatic starts; the answer is whether to copy it.
bool readTask(step& s, const std::string& folder, const std::string& path, const fileStat& info,
              std::vector<taskRow>& rows) {
  std::string name = relativeTo(folder, path);
  bool microsoft = microsoftTask(name);
  fileBytes read = small(path, taskFileMax);
  if (read.err) return true;
  result<taskXML> task = readTaskXML(std::as_bytes(std::span(read.data)));
  if (!task) {
    s.warn("%s could not be read: %s", name.c_str(), task.error().text().c_str());
    return true;
  }
  std::string user = taskUser(task->principals, sidName);
  std::string modified = stamp(info.modified);
  for (taskRow& r : taskRows(name, *task, user, modified)) rows.push_back(std::move(r));
  for (const taskExec& e : task->execs) {
    std::string command = taskCommand(e);
    // Microsoft's own tasks are many and alike; one of them matters when its command looks
    // wrong or its program lies where anyone could have put it.
    if (!microsoft || !badCommand(command).empty() || !writable(lower(programOf(command))).empty())
      recordAutorun(s, "scheduled task", "Tasks", name, command, user, info.modified);
    if (task->hidden == "true" && !microsoft)
      s.r.leads.add("low", hiddenTitle, hiddenWhy, "tasks.jsonl", name + ": " + command);
  }
  return !microsoft || info.modified > s.r.since;
}

// Tasks whose cache entry lost its security descriptor are left out of every listing of
// Task Scheduler, yet still run.
void walkCache(step& s, const regPath& key, const std::string& shown, int depth) {
  for (const regSubkey& sub : regKeys(HKEY_LOCAL_MACHINE, key, view64)) {
    if (s.over()) return;
    std::string here = shown + "\\" + sub.name;
    regValueMap values = regValues(HKEY_LOCAL_MACHINE, key / sub, view64);
    if (!regText(values, "id").empty() && !values.contains("sd") && s.r.admin)
      s.r.leads.add("high", cacheTitle, cacheWhy, "tasks.jsonl", here);
    if (depth > 0) walkCache(s, key / sub, here, depth - 1);
  }
}

}  // namespace

void stepTasks(step& s) {
  collectTasks(s, {joinPath(place().system, "Tasks"),
                   "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Schedule\\TaskCache\\Tree"});
}

void collectTasks(step& s, const taskPlaces& at) {
  std::vector<taskRow> rows;
  tree(s, at.folder, "tasks", keepBytes, walkDepth, [&](const std::string& path, const fileStat& info) {
    return readTask(s, at.folder, path, info, rows);
  });
  writeLines(s, "tasks.jsonl", rows);

  walkCache(s, at.cache, "", walkDepth);

  std::vector<autorun> starts;
  s.r.read([&](const recordLists& l) { starts = l.autoruns; });
  writeLines(s, "autoruns.jsonl", starts);
  for (const std::string& line : recentStarts(starts, stamp(s.r.since)))
    s.r.leads.add("low", recentTitle, recentWhy, "autoruns.jsonl", line);

  s.say("%d tasks", static_cast<int>(rows.size()));
}
