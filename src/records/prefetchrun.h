#pragma once
// One Prefetch file read: which program ran, from where, how often and when.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

struct prefetchRun {
  std::string Executable;  // as the file names it, cut to 29 characters by Windows
  std::string Path;        // the program's loaded file, with a drive letter where known
  std::string Hash;        // 8 hex digits in upper case, as Windows names the file
  std::string File;        // the .pf file's name
  uint32_t RunCount = 0;
  std::vector<std::string> Runs;  // with all seven digits, newest first
};

// "last_run" is the newest run, "run_2" to "run_8" the older ones that the file keeps.
void to_json(nlohmann::ordered_json& j, const prefetchRun& r);
