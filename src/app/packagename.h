#pragma once
// The decisions of a collection run that need no machine: how the package is named, which
// password it may have, how large it may grow, and how the closing summary reads.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// "evidence-<host part>-<UTC start>.zip"; the host part is the case name and host name
// with every run of unsafe characters made one "_" and "_" and "." trimmed at both ends.
std::string packageName(const std::string& host, const std::string& caseName,
                        std::chrono::system_clock::time_point start);
std::string hostPart(const std::string& host, const std::string& caseName);

constexpr int64_t MiB = 1 << 20;
constexpr int64_t neededRoom = 300 * MiB;  // below this a folder is not used
constexpr int64_t leftRoom = 200 * MiB;    // the package leaves this much of the disk free

// The error for a folder with too little room, or none when the room is enough or unknown (-1).
std::optional<std::string> roomProblem(const std::string& folder, int64_t free);
// The package's size limit: -max, but never closer than 200 MiB to a full disk.
int64_t sizeLimit(int64_t free, int64_t maxMB);

// Why the value of QUILLMOR_PASSWORD cannot protect a package, or none when it can (or is
// empty, when a new password is made). White space at either end is refused rather than
// kept: open drops it from what it is given, so such a package would open only elsewhere.
std::optional<std::string> passwordProblem(std::string_view fromEnv);

// The folder that holds a program file, where the package goes by default. For a file in
// the root of a drive or share it is the root itself (E:\, \\server\share\), never a bare
// "E:", which Windows reads as the current folder on drive E. Empty for a bare name.
std::string folderOfFile(std::string_view path);

// "59s", "4m12s", "1h0m3s": whole seconds, leading zero units left out.
std::string wholeSeconds(std::chrono::nanoseconds d);
