#include "sys/volume.h"

std::string volumeDevice(const std::string& path) {
  if (path.size() < 2 || path[1] != ':') return {};
  char letter = path[0];
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') return {};
  return std::string("\\\\.\\") + letter + ":";
}
