#pragma once
// Which fields of which records are points in time. The definition is one data file that
// the viewer page is built from as well, so the page and the timeline command agree.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct timeFieldBook {
  // A time of the package's manifest: its field (dotted into objects) and the event it marks.
  struct manifestTime {
    std::vector<std::string> path;
    std::string event;
  };

  // The time fields of a record file named without ".jsonl". Nothing when the file is not
  // named: then every top-level text in RFC 3339 form counts.
  const std::vector<std::string>* fieldsOf(std::string_view kind) const;

  std::map<std::string, std::vector<std::string>, std::less<>> records;
  std::vector<manifestTime> manifest;
};

// The definition, read once; a definition that does not read is our own mistake and throws.
const timeFieldBook& timeFields();
