#pragma once
// The summary files that close every collection, written after the last step.

#include <string>
#include <vector>

struct run;

// Writes the summary files into the run's package and returns a note for each one that
// could not be written ("leads.json: size limit reached"); it never stops at a failed file.
std::vector<std::string> finish(run& r);
