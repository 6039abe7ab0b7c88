#include <cerrno>
#include <cstring>

#include "engine/error.h"

bool error::notFound() const { return code == ENOENT || code == ENOTDIR; }

error systemError(std::string op, std::string path, long code) {
  return error{std::move(op), std::move(path), code, std::strerror(static_cast<int>(code))};
}

error lastError(std::string op, std::string path) { return systemError(std::move(op), std::move(path), errno); }
