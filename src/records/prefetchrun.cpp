#include "records/prefetchrun.h"

#include <nlohmann/json.hpp>

#include "base/text.h"

void to_json(nlohmann::ordered_json& j, const prefetchRun& r) {
  j = nlohmann::ordered_json::object();
  j["executable"] = r.Executable;
  j["path"] = r.Path;
  j["run_count"] = r.RunCount;
  j["last_run"] = r.Runs.empty() ? std::string() : r.Runs.front();
  for (size_t i = 1; i < r.Runs.size() && i < 8; ++i) j[strf("run_%zu", i + 1)] = r.Runs[i];
  j["prefetch_hash"] = r.Hash;
  j["file"] = r.File;
}
