#pragma once
// The detection tests that several collectors share: suspicious command lines, web shells
// and addresses of the public internet. Safe to call from several tasks at once.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

// The label of the first suspicious-command pattern that matches within the first 20,000
// bytes of text, or "" when none does. Labels continue a sentence ("runs an encoded
// PowerShell command"), so callers build titles such as "Typed command that " + label.
std::string badCommand(std::string_view text);

// True when any web-shell pattern matches anywhere in the content. The caller bounds how
// much of a file it passes.
bool isWebShell(std::span<const std::byte> content);
bool isWebShell(std::string_view content);

// True when text is exactly an IP address (IPv4 dotted decimal without leading zeros, or
// IPv6 in any text form) that belongs to the public internet. Ports, zones, brackets,
// blanks and host names give false.
bool publicIP(std::string_view text);
