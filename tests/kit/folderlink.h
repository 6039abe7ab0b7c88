#pragma once

#include <string>

#include "base/error.h"

// Makes link a symbolic link to the folder target, of a kind the system under test really has.
status makeFolderLink(const std::string& link, const std::string& target);

// Removes the link, never what it points to.
void removeFolderLink(const std::string& link);
