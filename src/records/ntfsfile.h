#pragma once
// One entry of the file table whose times fall in the time window: the times of both its
// attributes, because tools that hide a file set the first and seldom reach the second.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

struct ntfsFile {
  std::string Path;  // as Windows shows it, rebuilt from the parent references
  uint64_t Entry = 0;
  uint16_t Sequence = 0;
  int64_t Size = 0;
  // From $STANDARD_INFORMATION, which programs can set.
  std::string Created, Modified, Changed, Accessed;
  // From $FILE_NAME, which only the file system writes.
  std::string NameCreated, NameModified, NameChanged, NameAccessed;
  bool InUse = true;
  std::vector<std::string> Streams;  // the named data streams
};

// Times as "created" ... "name_accessed"; empty times, and an empty stream list, left out.
void to_json(nlohmann::ordered_json& j, const ntfsFile& f);
