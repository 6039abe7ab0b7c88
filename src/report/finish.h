#pragma once
// The summary files that close every collection, written after the last step.

#include <string>
#include <vector>

struct run;

// What the summary says about the program itself.
struct programInfo {
  std::string program;    // name and version, for the manifest
  std::string viewerURL;  // the page that opens a package in the browser, for the README
  std::string guideURL;   // the help pages, for the README
};

// Writes the summary files into the run's package (leads.json, the AI folder, README.txt,
// the report and, last, manifest.json) and returns a note for each one that could not be
// written ("leads.json: size limit reached"); it never stops at a failed file. The
// masker of the AI folder lives for this call: nothing else in a run masks.
std::vector<std::string> finish(run& r, const programInfo& about);
