#pragma once
// What the traces of started programs say, from the bytes the registry and the folders of
// the examined machine hand over. Portable, so that the rules run on test data everywhere.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/started.h"
#include "win/paths.h"
#include "win/regdata.h"

// The record sources, as the package names them.
inline constexpr const char* activitySource = "background activity";
inline constexpr const char* desktopSource = "started from the desktop";
inline constexpr const char* cacheSource = "compatibility cache (file time, not start time)";
inline constexpr const char* prefetchSource = "prefetch";
// Windows 11's Program Compatibility Assistant, whose launch list keeps each program's last start.
inline constexpr const char* pcaSource = "program compatibility assistant";

// The stamp text of the Windows FILETIME in the first 8 bytes (little-endian); empty for
// fewer bytes and for a count whose upper half is zero, which no real start time has.
std::string filetime(std::span<const std::byte> bytes);

// Each ASCII letter 13 places further in its alphabet; every other byte stays.
std::string rot13(std::string_view text);

// \Device\HarddiskVolume<digits>\ at the start (any letter case) replaced by the system
// drive root, whatever the volume number; other paths unchanged.
std::string drive(std::string_view path, std::string_view driveRoot);
std::string drive(std::string_view path);

// One value of a background activity key: raw bytes under a name with a backslash.
std::optional<started> activityEntry(const regValue& v, const std::string& user);

// One value of a UserAssist Count key: at least 68 bytes, and not the session counter
// whose encoded name begins "HRZR_PGY".
std::optional<started> userAssistEntry(const regValue& v, const std::string& user);

// Whether a file is a Prefetch file, by the extension of its last path element.
bool isPrefetchFile(std::string_view path);

// The last path element: what follows the last slash or backslash.
std::string baseName(std::string_view path);

// Newest first by the time text; records without a time keep their order at the end.
void newestFirst(std::vector<started>& records);

// The evidence lines of programs started from a temporary folder since `since` (a stamp
// text), in the records' order. Records without a time never count; a Prefetch record counts
// once it carries its program's path.
std::vector<std::string> tempStarts(const std::vector<started>& records, const std::string& since,
                                    const windowsPlace& at);
