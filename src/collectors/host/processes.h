#pragma once

#include <string>
#include <vector>

#include "records/process.h"

class step;

// The running processes: "processes.jsonl", the run's process list, leads and samples.
void stepProcesses(step& s);

// Fills the empty command lines of procs from the list that wmic prints.
void oldCommandLines(step& s, std::vector<process>& procs);
