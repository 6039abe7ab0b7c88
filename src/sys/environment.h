#pragma once

#include <string>

// One variable of the program's own environment; empty when it is not set.
std::string envVar(const std::string& name);
