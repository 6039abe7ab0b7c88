#include <atomic>

#include "sys/file_win.h"
#include "sys/interruptcleanup.h"
#include "sys/windows.h"

namespace {
// Set before the handler is added; the handler runs on a thread of the system's, so the text
// is left as it is when the guard ends and only replaced by the next guard.
std::wstring guardedPath;
std::atomic<bool> armed{false};

// RemoveDirectoryW removes an empty folder only. FALSE hands the event on, in the end to the
// system's own handler, which ends the process.
BOOL WINAPI onControl(DWORD) {
  if (armed) RemoveDirectoryW(guardedPath.c_str());
  return FALSE;
}
}  // namespace

emptyFolderGuard::emptyFolderGuard(const std::string& path) {
  guardedPath = longForm(path);
  armed = true;
  SetConsoleCtrlHandler(onControl, TRUE);
}

emptyFolderGuard::~emptyFolderGuard() {
  SetConsoleCtrlHandler(onControl, FALSE);
  armed = false;
}
