#pragma once
// The report page, "report.html": the first file a person opens after unpacking a package.
// One self-contained page that loads nothing and runs no script, readable on screen, on
// paper, in light and dark colours.

#include <chrono>
#include <string>
#include <vector>

#include "base/error.h"
#include "engine/leads.h"
#include "package/bundle.h"

struct run;

// The page of a run whose steps have ended, with its leads as leadList::sorted gives them.
// The package's manifest so far comes from the run's bundle (none without one) and the
// run's duration ends now.
result<std::string> page(const run& r, const std::vector<lead>& sorted);

// The same with the manifest entries and the moment the report is made given.
result<std::string> page(const run& r, const std::vector<lead>& sorted, const std::vector<item>& manifest,
                         std::chrono::system_clock::time_point now);
