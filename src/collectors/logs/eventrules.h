#pragma once
// The event rules: which events raise leads, which successful logins the run records, and
// which routine events are dropped before they fill the events files.

#include "collectors/logs/eventread.h"
#include "win/paths.h"

struct run;
class step;

// Runs the rules on one event; true when the event goes into the events files. Leads go to
// the run's list, logins to the run's logins in the order the events come. `at` gives the
// Windows folder: script blocks of scripts below it are routine.
bool look(run& r, const eventMap& e, const windowsPlace& at);
// The same on the step's run and the machine's place.
bool look(step& s, const eventMap& e);
