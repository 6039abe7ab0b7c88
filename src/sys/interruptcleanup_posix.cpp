#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

#include "sys/interruptcleanup.h"

namespace {
constexpr int caught[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction before[std::size(caught)];
bool replaced[std::size(caught)];

// Set before the handler is installed and cleared only after it is gone, so the handler
// never sees the text change.
std::string guardedPath;
const char* volatile guarded = nullptr;

// Only what a signal handler may call: rmdir, which removes an empty folder and no other,
// then the signal again under its default action, which ends the process once this returns.
void onSignal(int sig) {
  int saved = errno;
  if (const char* path = guarded) ::rmdir(path);
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  ::sigaction(sig, &plain, nullptr);
  ::raise(sig);
  errno = saved;
}
}  // namespace

emptyFolderGuard::emptyFolderGuard(const std::string& path) {
  guardedPath = path;
  guarded = guardedPath.c_str();
  struct sigaction ours {};
  ours.sa_handler = onSignal;
  sigemptyset(&ours.sa_mask);
  for (size_t i = 0; i < std::size(caught); ++i) {
    replaced[i] = false;
    if (::sigaction(caught[i], nullptr, &before[i]) != 0) continue;
    // A signal the process was started to ignore (nohup, a background job) stays ignored.
    if (before[i].sa_handler == SIG_IGN) continue;
    replaced[i] = ::sigaction(caught[i], &ours, nullptr) == 0;
  }
}

emptyFolderGuard::~emptyFolderGuard() {
  for (size_t i = 0; i < std::size(caught); ++i)
    if (replaced[i]) ::sigaction(caught[i], &before[i], nullptr);
  guarded = nullptr;
  guardedPath.clear();
}
