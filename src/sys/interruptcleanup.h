#pragma once
// A folder that a command makes before it asks or waits for anything must not outlive an
// interruption empty, where it would stop the next try with "exists already". While a guard
// lives, Ctrl+C (also Ctrl+Break or a closed console window; on POSIX SIGINT, SIGTERM and
// SIGHUP) first removes the folder if it is still empty, then ends the process as it would
// have ended without the guard. A folder that holds anything stays. One guard at a time.

#include <string>

class emptyFolderGuard {
 public:
  explicit emptyFolderGuard(const std::string& path);
  ~emptyFolderGuard();
  emptyFolderGuard(const emptyFolderGuard&) = delete;
  emptyFolderGuard& operator=(const emptyFolderGuard&) = delete;
};
