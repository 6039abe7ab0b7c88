#pragma once
// The licence of this program and the notices of the libraries it carries, built in from
// the repository's notice files, so that whoever has only the program has them too.

#include <string_view>

std::string_view noticesText();
