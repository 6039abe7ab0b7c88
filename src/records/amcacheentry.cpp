#include "records/amcacheentry.h"

#include <nlohmann/json.hpp>

void to_json(nlohmann::ordered_json& j, const amcacheEntry& e) {
  j = nlohmann::ordered_json::object();
  auto text = [&](const char* key, const std::string& v) {
    if (!v.empty()) j[key] = v;
  };
  text("path", e.Path);
  text("sha1", e.Sha1);
  if (e.Size >= 0) j["size"] = e.Size;
  text("link_date", e.LinkDate);
  text("publisher", e.Publisher);
  text("product", e.Product);
  text("version", e.Version);
  text("key_changed", e.KeyChanged);
  text("key", e.Key);
  if (e.FromLogs) j["from_logs"] = true;
}
