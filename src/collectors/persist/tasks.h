#pragma once

#include <string>

#include "win/regdata.h"

class step;

// Where the tasks step looks: the machine's task folder and Task Scheduler cache, or a
// test's folder and key that stand for them.
struct taskPlaces {
  std::string folder;  // the task definition files
  regPath cache;       // the cache's Tree key below HKLM, 64-bit view
};

// The scheduled tasks: copies of their definitions, "tasks.jsonl", their automatic starts,
// tasks hidden by their settings or by a removed security entry, and then the run's whole
// list of automatic starts as "autoruns.jsonl" with the lead of recent changes.
void stepTasks(step& s);

// The same, reading the given places.
void collectTasks(step& s, const taskPlaces& at);
