#pragma once
// Event log files (.evtx), read through libevtx one chunk at a time: a log of millions of
// events streams through the memory of one chunk, a file can come from any byte source (a
// file, an entry of a package), and a chunk that the library refuses costs that chunk only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "base/error.h"
#include "base/source.h"

constexpr size_t evtxHeaderBytes = 4096;
constexpr size_t evtxChunkBytes = 65536;
// The log service renders no event this large; a record that claims more is damage.
constexpr size_t evtxRecordXmlMax = 4 << 20;
constexpr size_t recoveredHeld = 64 << 20;

// Whether bytes begin as an event log file does ("ElfFile" and a zero byte).
bool evtxSignature(std::span<const std::byte> head);

struct evtxRecord {
  uint64_t number = 0;  // the record identifier the log service gave it
  int64_t chunk = 0;    // 0-based position of its chunk in the file
  // Found where the log no longer keeps events: in the free room of a chunk, or in a chunk
  // past the ones the file header counts.
  bool recovered = false;
  std::string xml;  // the event's XML rendering, UTF-8
};

struct evtxTally {
  int64_t chunks = 0;     // chunks read, damaged ones included
  int64_t records = 0;    // records handed on, recovered ones included
  int64_t recovered = 0;  // of those, recovered
  int64_t copies = 0;     // recovered records not handed on: stale copies of live ones
  int64_t skipped = 0;    // records or chunks the library could not read, each with a note
};

// Each live record in file order, then the recovered ones; false ends the reading.
using evtxEach = std::function<bool(const evtxRecord&)>;
// One line about damage: what was passed over and why.
using evtxNote = std::function<void(const std::string&)>;

// Reads `in` from its start: the file header, then chunk after chunk to the end. A recovered
// record with the number and the XML of a live record, wherever in the file either lies, is a
// stale copy of the same event and is counted as a copy, not handed on. Recovered records
// wait for the end of the file to be compared, up to recoveredHeld bytes of their XML; past
// that they are compared with the live records read so far. Nothing
// when `in` does not begin as an event log file. An error only when the start cannot be read
// or holds less than a whole header; damage after it becomes notes, and the rest is still
// read. A chunk cut short by the end of the data is read as far as it goes.
result<std::optional<evtxTally>> readEvtx(source& in, const evtxEach& each, const evtxNote& note);
