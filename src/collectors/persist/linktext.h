#pragma once
// What a shortcut file says, as readable text. Shortcuts in start folders come from the
// examined machine and may be anything; the reader only looks for printable pieces.

#include <cstddef>
#include <span>
#include <string>

// The printable pieces of a shortcut (UTF-16 runs at both alignments, then up to 40 ASCII
// runs) that look like paths or command lines, joined with " | " and cut to 1500 characters.
// Bytes that hold no such piece give the empty text.
std::string linkText(std::span<const std::byte> bytes);
