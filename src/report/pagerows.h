#pragma once
// What the report page shows of the run's records: which rows, in which order, how many.
// The page has to stay readable on a machine with tens of thousands of rows, so every
// table has a cap and the complete lists stay in the package's JSON Lines files.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "records/autorun.h"
#include "records/connection.h"
#include "records/fileinfo.h"
#include "records/login.h"
#include "records/started.h"

inline constexpr size_t pageProcs = 400;
inline constexpr size_t pageRows = 200;  // sockets, connections, starts, accounts, files
inline constexpr size_t pageLogins = 60;
inline constexpr size_t pageCut = 100;
inline constexpr size_t pageOpenEvidence = 6;  // more evidence lines than this are folded
inline constexpr size_t cutChars = 220;

// The two socket tables: ports other machines can reach, and connections to the public
// internet. A socket the tables list twice is shown once.
struct pageSockets {
  std::vector<conn> listen;
  std::vector<conn> out;
};
pageSockets pageConnections(const std::vector<conn>& conns);

// The address part of "host:port" or "[v6]:port", without the brackets.
std::string_view remoteHost(std::string_view remote);

// The automatic starts that start something, newest first; all of them, the page takes
// the first pageRows and shows how many there are.
std::vector<autorun> pageStarts(const std::vector<autorun>& autoruns);

// The most recent logins, newest first.
std::vector<login> pageLoginList(const std::vector<login>& logins);

// The changed files that were hashed (programs and scripts), newest first.
std::vector<fileInfo> pageFiles(const std::vector<fileInfo>& files);

// Programs that ran from a folder that users can write (see collect/writable.h, with the
// Windows folder given): the newest trace of each program from each source, newest first.
std::vector<started> pageUserRuns(const std::vector<started>& runs, std::string_view windowsFolder);

// A collected text cut for a table cell: 220 characters and "…".
std::string cut(std::string_view text);
// A time stamp as people read it: 2024-05-01T09:30:00Z becomes 2024-05-01 09:30:00.
std::string day(std::string_view time);
