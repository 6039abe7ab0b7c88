#pragma once
// The event rules: which events raise leads, which successful logins the run records, and
// which routine events are dropped before they fill the events files.

#include <vector>

#include "collectors/logs/eventread.h"
#include "records/login.h"
#include "win/paths.h"

struct run;
class step;

// Runs the rules on one event; true when the event goes into the events files. Leads go to
// the run's list, successful logins to `logins` in the order the events come. `at` gives the
// Windows folder: script blocks of scripts below it are routine.
bool look(run& r, std::vector<login>& logins, const eventMap& e, const windowsPlace& at);
// The same on the step's run and the machine's place.
bool look(step& s, std::vector<login>& logins, const eventMap& e);
