#include "records/program.h"

#include <nlohmann/json.hpp>

void to_json(nlohmann::ordered_json& j, const program& p) {
  j = nlohmann::ordered_json::object();
  j["Name"] = p.Name;
  j["Version"] = p.Version;
  j["Publisher"] = p.Publisher;
  j["Installed"] = p.Installed;
  j["Source"] = p.Source;
}
