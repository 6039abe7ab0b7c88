#pragma once
// Replays exported events through the event rules, for a developer checking what a
// collection would have raised from a machine's logs.

#include <cstddef>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The text of an events file: UTF-16 (either byte order) behind its byte order mark,
// UTF-8 with or without one.
std::string eventFileText(std::span<const std::byte> bytes);

// Every <Event> element of the text, whether the events stand alone one after the other (as
// `wevtutil qe /f:xml` prints them) or inside an enclosing element. An element without its
// end tag runs to the end of the text.
std::vector<std::string_view> eventElements(std::string_view text);

// Reads the files and, recursively, the folders named (event log files, known by their first
// bytes, and the XML that `wevtutil qe /f:xml` prints), runs every event through readEvent
// and the rules with the Windows folder C:\Windows, and prints the leads as leads.json holds
// them, then "N events, N kept, N leads". Events that are not XML and paths that cannot be
// read are noted on err. Returns the exit status: 0, 1 when a path could not be read, 2
// without arguments.
int eventLeads(const std::vector<std::string>& paths, std::ostream& out, std::ostream& err);
