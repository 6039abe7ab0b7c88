#pragma once

#include <string>
#include <string_view>

// The class of the folder a program or file lies in, for rules that ask who could have put
// it there: "temp" for temporary, public and recycle folders, "user" for a user's own
// folders, "" for everything else. `path` is lower-cased by the caller; `windowsFolder` is
// the Windows folder (any case).
std::string writable(std::string_view path, std::string_view windowsFolder);
// The same with the machine's Windows folder.
std::string writable(std::string_view path);
