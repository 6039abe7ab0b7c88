#include <cstdlib>

#include "sys/environment.h"

std::string envVar(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? value : "";
}
