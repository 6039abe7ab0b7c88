#include <cstdlib>

#include "win/paths.h"

std::string envVar(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? value : "";
}
