#pragma once

#include <string>
#include <string_view>

// The safe form of an entry name: "/" as separator, no characters that Windows refuses in
// names, no empty, "." or ".." parts (so no name climbs out of its folder), parts of at most
// 120 bytes, valid UTF-8.
std::string clean(std::string_view name);
