#pragma once
// The judgement of scheduled tasks, apart from the machine: what a task definition turns
// into and which automatic starts are recent.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "collectors/persist/taskxml.h"
#include "records/autorun.h"
#include "records/taskrow.h"

// Microsoft's own tasks live below "Microsoft\" in the task folder.
bool microsoftTask(std::string_view name);

// The account of the last principal: its user, or its group when it names no user, with a
// SID given to sidName. Empty when the task has no principal.
std::string taskUser(const std::vector<taskPrincipal>& principals,
                     const std::function<std::string(const std::string&)>& sidName);

// A program action's command and arguments as one trimmed line.
std::string taskCommand(const taskExec& e);

// One row per action, program actions first, each in the order of the file.
std::vector<taskRow> taskRows(const std::string& name, const taskXML& t, const std::string& user,
                              const std::string& modified);

// The evidence lines of the recency lead: starts changed at or after since (a stamp), that
// have a command and are no service or driver, in list order.
std::vector<std::string> recentStarts(const std::vector<autorun>& starts, std::string_view since);
