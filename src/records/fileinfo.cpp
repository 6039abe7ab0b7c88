#include "records/fileinfo.h"

#include <nlohmann/json.hpp>

void to_json(nlohmann::ordered_json& j, const fileInfo& f) {
  j = nlohmann::ordered_json::object();
  j["path"] = f.Path;
  j["size"] = f.Size;
  j["mode"] = f.Mode;
  if (!f.Owner.empty()) j["owner"] = f.Owner;
  j["modified"] = f.Modified;
  if (!f.Changed.empty()) j["changed"] = f.Changed;
  if (!f.Created.empty()) j["created"] = f.Created;
  if (!f.SHA256.empty()) j["sha256"] = f.SHA256;
  if (!f.Flag.empty()) j["flag"] = f.Flag;
}
