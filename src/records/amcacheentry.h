#pragma once
// One program file that the Amcache hive describes: Windows notes a program's path, hash and
// version there when it is installed or first run, and keeps the note after the file is gone.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>

struct amcacheEntry {
  std::string Path;
  std::string Sha1;      // 40 lower-case hex digits
  std::string LinkDate;  // stamp form: when the program was linked, from its PE header
  std::string Publisher, Product, Version;
  std::string KeyChanged;  // stamp form: the last written time of the entry's key
  std::string Key;         // the key's name
  int64_t Size = -1;       // bytes; -1 when the hive does not say
  bool FromLogs = false;   // only the hive's transaction logs held the entry as it is
};

// Only the fields that hold something; from_logs only when true.
void to_json(nlohmann::ordered_json& j, const amcacheEntry& e);
