#pragma once
// Leads over what the machine remembers of programs that ran: runs of programs whose file is
// gone, programs that sent much over the network, and remote execution services. Portable,
// so that the rules run on test data everywhere.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "records/started.h"

// Whether a source records that a program ran (Prefetch, background activity, UserAssist),
// rather than only that its file was there.
bool recordsRun(const std::string& source);

// Runs since `since` (a stamp text) of programs whose path `onDisk` does not find: the
// newest run of each path, in the records' order (newest first). Only sources that record a
// run (Prefetch, background activity, UserAssist) and paths with a drive letter count; the
// SHA-1 that Amcache keeps for a path (lower case) is added to its line.
std::vector<std::string> goneRuns(const std::vector<started>& runs, const std::string& since,
                                  const std::function<bool(const std::string& path)>& onDisk,
                                  const std::map<std::string, std::string>& sha1ByPath);

// What one program sent in the hours that the resource usage database records.
struct sentTotal {
  std::string first, last;  // the hours of the first and the last row counted
  int64_t bytes = 0;
};

// Adds up, per program, what each row since `since` says it sent; programs that are no
// file in a folder that users can write (see collect/writable.h) are left out.
class bigSenders {
 public:
  bigSenders(std::string since, std::string windowsFolder);
  void add(const std::string& app, const std::string& hour, int64_t sent);
  // A line for each program that sent at least `least` bytes, the largest first.
  std::vector<std::string> lines(int64_t least) const;

 private:
  std::string since_, windows_;
  std::map<std::string, sentTotal> byApp_;
};

// 100 MiB: more than a program in a user's folder sends by chance, less than a staged
// archive of stolen documents.
inline constexpr int64_t muchSent = int64_t{100} << 20;

// Whether the last element of a path names a remote execution service (PsExec's, PAExec's,
// RemCom's, CSExec's), in any letter case.
bool remoteService(std::string_view path);
