#pragma once
// The one way our code includes the Windows headers; it removes their macros that
// collide with our names.

#include <windows.h>

#include <string>
#include <string_view>

#undef small
#undef min
#undef max

// UTF-8 to zero-terminated UTF-16 for a system call, NUL characters removed.
std::wstring u16(std::string_view text);
// UTF-16 from a system call to UTF-8; unpaired surrogates become U+FFFD.
std::string narrow(std::wstring_view text);
