#pragma once
// A security identifier as the machine stores it in files and databases (the binary form),
// written as Windows writes it: S-1-5-21-...

#include <cstddef>
#include <optional>
#include <span>
#include <string>

// Nothing when the bytes are not one whole identifier: revision 1, at most 15
// sub-authorities, and exactly the bytes those take.
std::optional<std::string> sidText(std::span<const std::byte> bytes);
