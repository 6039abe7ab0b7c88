#pragma once
// A file that a user moved to the recycle bin, as its $I record there tells it.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>

struct deletedFile {
  std::string Path;       // where the file was before it was deleted
  uint64_t Size = 0;      // its size in bytes
  std::string Deleted;    // stamp form with all seven digits; empty when the record holds no time
  std::string IndexFile;  // the $I record's own name ("$IRL4KYI.txt"); its contents are the $R of that name
  std::string UserSid;    // the folder $Recycle.Bin\<SID> it lies in: whose bin it is
  std::string Drive;      // the volume's drive ("C:"): each volume has its own bin
};

inline constexpr const char* recycleBinFile = "traces/recycle-bin.jsonl";

// Every field is written, each in the order above.
void to_json(nlohmann::ordered_json& j, const deletedFile& d);
