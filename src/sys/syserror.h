#pragma once
// The same failure always gives the same value: these build errors from the system's code
// and its message, on Windows from GetLastError, elsewhere from errno.

#include <string>

#include "base/error.h"

error systemError(std::string op, std::string path, long code);
error lastError(std::string op, std::string path = {});
