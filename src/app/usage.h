#pragma once
// The texts of the program's side commands "help" and "version".

#include <string>

inline constexpr const char* programName = "quillmor-collect";

// The lines of the usage text, each ending with a line feed.
std::string usageText();

// "quillmor-collect 1.0.2" and a line feed; the version is a setting of the build.
std::string versionLine();
