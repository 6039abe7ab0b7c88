#pragma once
// The download mark that browsers and mail programs leave beside a file they saved: the
// Zone.Identifier stream, a small text of key=value lines. It comes from the examined
// machine, so it is read with bounds and whatever its encoding.

#include <cstddef>
#include <map>
#include <span>
#include <string>

using download = std::map<std::string, std::string>;

// Values of this length or longer are left out: a real mark's addresses are far shorter.
inline constexpr size_t zoneValueMax = 4000;

// The record of a marked file: "file" and "modified", then one entry for each line of the
// stream that holds "=", under the lower-cased key (a key "file" or "modified" in the
// stream replaces those).
download downloadRecord(const std::string& file, const std::string& modified,
                        std::span<const std::byte> stream);
