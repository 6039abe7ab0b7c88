#pragma once

#include <string>

#include "engine/error.h"

// Makes link a symbolic link to the folder target, as the system under test really has them.
status makeFolderLink(const std::string& link, const std::string& target);
