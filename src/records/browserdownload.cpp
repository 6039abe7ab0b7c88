#include "records/browserdownload.h"

#include <nlohmann/json.hpp>

void to_json(nlohmann::ordered_json& j, const browserDownload& d) {
  j = nlohmann::ordered_json::object();
  j["browser"] = d.Browser;
  j["profile"] = d.Profile;
  j["user"] = d.User;
  j["target_path"] = d.Target;
  j["url"] = d.Url;
  j["final_url"] = d.FinalUrl;
  j["referrer"] = d.Referrer;
  j["size"] = d.Size;
  j["start_time"] = d.Start;
  j["end_time"] = d.End;
  j["danger_type"] = d.Danger;
  j["state"] = d.State;
  j["mime_type"] = d.Mime;
  j["database"] = d.Database;
}
