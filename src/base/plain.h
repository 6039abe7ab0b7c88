#pragma once

#include <string>

#include "base/error.h"

// The system's reason without the path it concerned, for notes that name the path already.
// An error without a path keeps its whole text.
std::string plain(const error& e);
