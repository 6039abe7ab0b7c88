#include <cerrno>
#include <cstring>

#include "sys/syserror.h"

error systemError(std::string op, std::string path, long code) {
  bool missing = code == ENOENT || code == ENOTDIR;
  return error{std::move(op), std::move(path), code, std::strerror(static_cast<int>(code)),
               missing ? errorKind::notFound : errorKind::failure};
}

error lastError(std::string op, std::string path) {
  return systemError(std::move(op), std::move(path), errno);
}
