#pragma once
// Program output and file text as valid UTF-8. Windows programs write UTF-16 when they feel
// like it (wmic, some PowerShell output), with or without a byte order mark.

#include <cstddef>
#include <span>
#include <string>

// UTF-16 little-endian when the bytes start with the byte order mark FF FE, or when there
// are at least four bytes and the second and fourth are zero: then every 16-bit unit
// becomes one character by itself (a surrogate half U+FFFD, a zero unit U+0000, a last odd
// byte dropped). Anything else is taken as UTF-8 with each run of invalid bytes made "?".
std::string toUTF8(std::span<const std::byte> bytes);

// Whether toUTF8 reads the bytes as UTF-16: the byte order mark, or the zeros described there.
bool looksUTF16(std::span<const std::byte> bytes);
