#pragma once
// Which fields of which records are points in time, and the label of each that a timeline
// shows. The definition is one data file that the viewer page is built from as well, so the
// page and the timeline command agree.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct timeFieldBook {
  // A time field of a record file, and what it means to an analyst who has no source at hand.
  struct field {
    std::string name;
    std::string label;
  };
  // A time of the package's manifest: its field (dotted into objects), the event it marks and
  // its label.
  struct manifestTime {
    std::vector<std::string> path;
    std::string event;
    std::string label;
  };

  // The time fields of a record file named without ".jsonl". Nothing when the file is not
  // named: then every top-level text in RFC 3339 form counts.
  const std::vector<field>* fieldsOf(std::string_view kind) const;

  std::map<std::string, std::vector<field>, std::less<>> records;
  std::vector<manifestTime> manifest;
  field eventLogFiles;  // the time of an event in an event log file
};

// The definition, read once; a definition that does not read is our own mistake and throws.
const timeFieldBook& timeFields();
