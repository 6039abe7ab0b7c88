#pragma once
// `timeline [-o FILE] [--csv] <package>...`: the timeline of packages as Timesketch imports it,
// one row per point in time of every record outside ai/ and per event of the event log
// files, read from each package without unpacking it. The packages of many machines make
// one stream, each row naming its machine.

#include <string>
#include <vector>

#include "package/open.h"

// Returns the exit status: 0, or 2 when nothing was given, the output could not be written,
// or a package could not be read (the rows of the others are still written).
int timelineCommand(const std::vector<std::string>& args, const openConsole& console);
int timelineCommand(const std::vector<std::string>& args);
