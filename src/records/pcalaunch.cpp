#include "records/pcalaunch.h"

#include <nlohmann/json.hpp>

void to_json(nlohmann::ordered_json& j, const pcaLaunch& p) {
  j = nlohmann::ordered_json{{"path", p.Path}, {"time", p.Time}, {"source", p.Source}};
  if (!p.Description.empty()) j["description"] = p.Description;
  if (!p.Vendor.empty()) j["vendor"] = p.Vendor;
  if (!p.Version.empty()) j["version"] = p.Version;
  if (!p.ExitCode.empty()) j["exit_code"] = p.ExitCode;
}
