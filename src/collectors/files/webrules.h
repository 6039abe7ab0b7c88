#pragma once
// What the websites step decides without touching the machine: where web servers keep
// their logs and pages, which pages are scripts, and which logs fit the budget.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int64_t logBudget = 1LL << 30;
inline constexpr int64_t logBudgetQuick = 64LL << 20;
inline constexpr int64_t logKeep = 256LL << 20;  // a longer log keeps its end
inline constexpr int logsForAI = 2;
inline constexpr int64_t scriptLargest = 3LL << 20;
inline constexpr int64_t scriptsAtMost = 200000;

// The web server's log folder below the system drive root.
std::string iisLogRoot(std::string_view driveRoot);
// The folders whose pages are scanned, in the order they are walked.
std::vector<std::string> webFolders(std::string_view driveRoot);

// A page that a web server runs as a script, by the end of its name.
bool webScript(std::string_view name);

// One web server log found in the time window.
struct logFile {
  std::string p;  // full path
  std::chrono::system_clock::time_point t;
  int64_t n = 0;  // bytes
};

// Newest first; logs of the same time keep the order they were found in.
void newestFirst(std::vector<logFile>& logs);
// How many of the logs, taken in order, fit the budget with their full sizes.
size_t logsWithin(const std::vector<logFile>& logs, int64_t budget);

// The path below a folder, without the separators between them; the path itself when it
// does not lie below the folder.
std::string relativeTo(std::string_view folder, std::string_view path);
