#pragma once
// `leads <package|file.evtx|folder>...`: the event rules over event log files that did not
// come through a collection's live reading, such as a package's copies of the machine's logs
// or files from elsewhere, with the leads printed as leads.json holds them.

#include <string>
#include <vector>

#include "package/open.h"

// Returns the exit status: 0, or 2 when there is nothing to read or a path or package could
// not be read (the leads of the rest are still printed).
int leadsCommand(const std::vector<std::string>& args, const openConsole& console);
int leadsCommand(const std::vector<std::string>& args);
