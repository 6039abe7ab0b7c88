#pragma once
// The summary files that close every collection, written after the last step.

#include <string>
#include <vector>

struct run;

// Writes the summary files into the run's package, the manifest last, and returns a note
// for each one that could not be written ("leads.json: size limit reached"); it never
// stops at a failed file. `program` is the program's name and version, for the manifest.
std::vector<std::string> finish(run& r, const std::string& program);
