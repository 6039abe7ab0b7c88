#include <sys/statvfs.h>

#include "app/machine.h"

// A collection run needs Windows; on the investigator's Linux machine only the room
// on a disk is ever asked.
void lowPriority() {}
void privilege(const std::string&) {}
void onInterrupt(std::function<void()>) {}

int64_t freeSpace(const std::string& path) {
  struct statvfs st {};
  if (::statvfs(path.c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize);
}
