#include "records/ntfsfile.h"

#include <nlohmann/json.hpp>

void to_json(nlohmann::ordered_json& j, const ntfsFile& f) {
  j = nlohmann::ordered_json::object();
  j["path"] = f.Path;
  j["entry"] = f.Entry;
  j["sequence"] = f.Sequence;
  j["size"] = f.Size;
  auto time = [&](const char* key, const std::string& value) {
    if (!value.empty()) j[key] = value;
  };
  time("created", f.Created);
  time("modified", f.Modified);
  time("changed", f.Changed);
  time("accessed", f.Accessed);
  time("name_created", f.NameCreated);
  time("name_modified", f.NameModified);
  time("name_changed", f.NameChanged);
  time("name_accessed", f.NameAccessed);
  j["in_use"] = f.InUse;
  if (!f.Streams.empty()) j["streams"] = f.Streams;
}
