// A hive from the examined machine read as Amcache.hve, as a user's NTUSER.DAT and as the
// SYSTEM hive, without logs (the logs have their own target).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "collectors/traces/amcache.h"
#include "collectors/traces/userhives.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const std::byte> hive(reinterpret_cast<const std::byte*>(data), size);
  std::vector<std::string> notes;
  (void)amcacheEntries(hive, {}, notes);
  (void)userAssistFromHive(hive, {}, "user", notes);
  (void)activityFromHive(hive, {}, notes);
  return 0;
}
