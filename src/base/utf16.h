#pragma once
// Texts are UTF-8 inside the program; UTF-16 exists only at the edge to Windows. These
// conversions are portable so that the decoding of registry data runs in native tests.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The bytes read as UTF-16 little-endian up to the first zero unit (a last odd byte is
// dropped); a lone surrogate becomes U+FFFD.
std::string wide(std::span<const std::byte> bytes);

// A sequence of zero-terminated UTF-16 strings, ended by an empty one or by the data.
std::vector<std::string> wideList(std::span<const std::byte> bytes);

// The text for a system call: NUL characters removed, invalid bytes replaced as by
// validUTF8. The terminating zero unit is the one that c_str() gives.
std::u16string u16(std::string_view text);

// UTF-16 that came back from the system, all of it (zero units included); a lone
// surrogate becomes U+FFFD.
std::string narrow(std::u16string_view text);
