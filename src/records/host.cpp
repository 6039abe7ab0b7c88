#include "records/host.h"

#include <nlohmann/json.hpp>

void to_json(nlohmann::ordered_json& j, const hostInfo& h) {
  j = nlohmann::ordered_json::object();
  j["hostname"] = h.Hostname;
  j["os"] = h.OS;
  j["version"] = h.Version;
  if (!h.Kernel.empty()) j["kernel"] = h.Kernel;
  j["arch"] = h.Arch;
  if (!h.Booted.empty()) j["booted"] = h.Booted;
  j["local_time"] = h.LocalTime;
  j["utc"] = h.UTC;
  j["time_zone"] = h.Zone;
  if (h.Addresses)
    j["addresses"] = *h.Addresses;
  else
    j["addresses"] = nullptr;
  if (!h.More.empty()) j["more"] = h.More;
}
