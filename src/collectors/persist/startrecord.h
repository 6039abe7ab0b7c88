#pragma once
// The one way every persistence collector records an automatic start.

#include <chrono>
#include <string>
#include <string_view>

class step;

// Appends one start to the run's list of automatic starts and raises the leads that its
// command deserves. `changed` is the zero time when nothing tells when it was set up.
void recordAutorun(step& s, std::string_view kind, std::string_view where, std::string_view name,
                   std::string_view command, std::string_view user,
                   std::chrono::system_clock::time_point changed);

// The path of the program a command starts, environment references expanded: the first
// quoted drive path, or the first unquoted drive path up to a program or script ending.
// Empty when the command names no path with a drive letter.
std::string programOf(std::string_view command);
