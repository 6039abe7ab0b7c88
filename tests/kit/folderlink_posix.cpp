#include <unistd.h>

#include "kit/folderlink.h"
#include "sys/syserror.h"

status makeFolderLink(const std::string& link, const std::string& target) {
  if (::symlink(target.c_str(), link.c_str()) != 0) return std::unexpected(lastError("symlink", link));
  return {};
}

void removeFolderLink(const std::string& link) { ::unlink(link.c_str()); }
