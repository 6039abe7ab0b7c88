#include "sys/volume.h"

result<std::unique_ptr<randomAccess>> openVolume(const std::string& device) {
  return std::unexpected(error{"open", device, 0, "volumes are read raw on Windows only"});
}

std::map<uint32_t, std::string> driveSerials() { return {}; }

std::vector<std::string> fixedDrives() { return {}; }
