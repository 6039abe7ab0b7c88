#include "records/browservisit.h"

#include <nlohmann/json.hpp>

void to_json(nlohmann::ordered_json& j, const browserVisit& v) {
  j = nlohmann::ordered_json::object();
  j["browser"] = v.Browser;
  j["profile"] = v.Profile;
  j["user"] = v.User;
  j["url"] = v.Url;
  j["title"] = v.Title;
  j["visit_time"] = v.Time;
  j["visit_count"] = v.VisitCount;
  if (v.TypedCount) j["typed_count"] = *v.TypedCount;
  j["database"] = v.Database;
}
