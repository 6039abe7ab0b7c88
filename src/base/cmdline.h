#pragma once
// Windows has no argument list, only one command-line text that each program splits
// again. These build that text so that the standard splitting (CommandLineToArgvW and
// the C runtime's) gives every argument back unchanged.

#include <span>
#include <string>
#include <string_view>

// One argument: "" when empty; enclosed in double quotes when it holds a blank or tab;
// a double quote inside is escaped with a backslash, and the backslashes in front of
// an escaped or closing quote are doubled so that they stay literal.
std::string quoteArg(std::string_view arg);

// Every argument quoted, joined with single blanks.
std::string joinArgs(std::span<const std::string> args);
