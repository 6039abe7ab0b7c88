#pragma once
// The rows of a package's timeline as Timesketch imports them: one per point in time of a
// record, the record's other fields making its message. The viewer page makes the same rows
// from the same definition of time fields, with the same rules written a second time in
// JavaScript; a change here is a change there.

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "collectors/logs/eventread.h"

struct timelineRow {
  int64_t micros = 0;  // since 1970 began, UTC; negative before
  std::string desc;    // which time of the record: its field's label, or its name
  std::string message;
  std::string kind;  // the record file without ".jsonl", or where else the row comes from
  std::string file;  // the entry of the package
  std::string host;
};

using rowSink = std::function<void(timelineRow)>;

// An RFC 3339 time with a "Z" or an offset (2024-05-02T08:15:30.1234567Z) in microseconds
// since 1970 (negative before it), further digits cut off. Nothing for any other text, a
// date that does not exist, and a time before 1601 or after 9999.
std::optional<int64_t> stampMicros(std::string_view text);

// 2024-05-02T08:15:30Z, with six digits of fraction when there is one; 1969-12-31T23:59:59.500000Z
// for -500000.
std::string isoMicros(int64_t micros);

// A text as the page shows it: control characters and the marks that turn the direction of
// text written as escapes (\x1B, \u202E), so a record cannot disguise what stands next to it.
std::string visibleText(std::string_view text);

// The rows of one record of a record file (`entry` is its name in the package, ".jsonl"
// included): one for each of its time fields that holds a time.
void recordRows(const nlohmann::ordered_json& record, std::string_view entry, const std::string& host,
                const rowSink& out);

// The name of the examined machine that the manifest gives, or nothing.
std::string manifestHost(const nlohmann::ordered_json& manifest);

// The start and end of the collection and the start of the machine, from the manifest.
void manifestRows(const nlohmann::ordered_json& manifest, const rowSink& out);

// One event of an event log file; nothing when its time cannot be read.
std::optional<timelineRow> eventRow(const eventMap& event, std::string_view entry, const std::string& host);

// Timesketch's JSON Lines import: message, datetime, timestamp_desc, then the rest.
std::string timesketchLine(const timelineRow& row);

// The same as CSV with a header line; a text cell that a spreadsheet would run as a formula
// (report/csvcells.json names how one begins) is kept text by a leading quote mark, while the
// timestamp stays a number.
extern const char* const timelineCsvHeader;
std::string timelineCsvLine(const timelineRow& row);
