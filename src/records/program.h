#pragma once
// One installed program as an uninstall entry of the registry describes it.

#include <nlohmann/json_fwd.hpp>
#include <string>

struct program {
  std::string Name;
  std::string Version;
  std::string Publisher;
  std::string Installed;  // InstallDate as stored, else the entry key's last write time
  std::string Source;
};

// All five fields, under their own names.
void to_json(nlohmann::ordered_json& j, const program& p);
