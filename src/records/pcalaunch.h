#pragma once
// A program start that Windows 11's Program Compatibility Assistant wrote down: from its list
// of programs started from the Explorer, or from its database of programs that ended badly.

#include <nlohmann/json_fwd.hpp>
#include <string>

struct pcaLaunch {
  std::string Path;    // as the service wrote it, at times with %variables%
  std::string Time;    // stamp form with all seven digits
  std::string Source;  // the file it came from ("PcaAppLaunchDic.txt", "PcaGeneralDb0.txt")
  // From the general database only: what the file says of itself, and how the program ended.
  std::string Description, Vendor, Version, ExitCode;
};

inline constexpr const char* pcaRecordsFile = "traces/pca.jsonl";

// Path, time and source are always written, the rest only when not empty.
void to_json(nlohmann::ordered_json& j, const pcaLaunch& p);
