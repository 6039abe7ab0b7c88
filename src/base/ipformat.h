#pragma once
// Addresses as people and the reports read them.

#include <cstdint>
#include <span>
#include <string>

// 4 bytes: dotted decimal. 16 bytes: lower-case hexadecimal with the longest run of two or
// more zero groups compressed to "::" (the first of equal runs), an IPv4-mapped address
// as dotted decimal. Any other length: empty.
std::string ipText(std::span<const uint8_t> address);
