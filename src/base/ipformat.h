#pragma once
// Addresses as people and the reports read them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

// 4 bytes: dotted decimal. 16 bytes: lower-case hexadecimal with the longest run of two or
// more zero groups compressed to "::" (the first of equal runs), an IPv4-mapped address
// as dotted decimal. Any other length: empty.
std::string ipText(std::span<const uint8_t> address);

// "address:port", or "[address]:port" when the address text holds a colon. `port` is a socket
// table's port field, whose first two bytes hold the port in network order.
std::string endpoint(std::span<const uint8_t> address, uint32_t port);

// Host and port of "host:port" or "[host]:port", the forms endpoint writes; nothing for any
// other form.
std::optional<std::pair<std::string_view, std::string_view>> splitHostPort(std::string_view text);
