#pragma once
// What the Windows side of the file seam shares with the rest of sys.

#include <string>

// The long form of a path (\\?\C:\... or \\?\UNC\server\...), which has no 260-character limit.
std::wstring longForm(const std::string& path);
