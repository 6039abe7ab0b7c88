#pragma once
// The one way every persistence collector records an automatic start.

#include <chrono>
#include <string>
#include <string_view>

#include "win/paths.h"

class step;

// Appends one start to the run's list of automatic starts and raises the leads that its
// command deserves. `changed` is the zero time when nothing tells when it was set up.
void recordAutorun(step& s, std::string_view kind, std::string_view where, std::string_view name,
                   std::string_view command, std::string_view user,
                   std::chrono::system_clock::time_point changed);

// The path of the program a command starts, after the place's variables are expanded: the
// first drive path in double quotes, or else the first unquoted drive path up to the
// shortest ending of a program or script. Empty when the command names none with a drive
// letter (a bare "wscript.exe", a path behind a variable this machine does not set).
std::string programOf(std::string_view command, const windowsPlace& at);
std::string programOf(std::string_view command);
