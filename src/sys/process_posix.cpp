#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

#include "sys/childprocess.h"
#include "sys/handles_posix.h"
#include "sys/syserror.h"

using clock_ = std::chrono::steady_clock;

// The program leads a process group of its own, which everything it starts joins. Its end
// is seen without reaping it, so that its number, which is also the group's, cannot pass to
// another process while the group may still be signalled.
struct childProcess::impl {
  pid_t pid = -1;
  uniqueFd output;     // reading end of the pipe that the program's stdout and stderr share
  uniqueFd exitWatch;  // a pidfd, readable once the program has ended
  bool outputEnded = false, exited = false;
  int64_t status = 0;
  std::vector<std::byte> buf = std::vector<std::byte>(128 * 1024);

  ~impl() {
    if (pid <= 0) return;
    // Nothing the program started outlives it, as on Windows when its job is closed. Reaped
    // without waiting: a program that was killed and has not died yet stays a zombie rather
    // than holding us up.
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, WNOHANG);
  }
};

childProcess::childProcess(std::unique_ptr<impl> p) : p(std::move(p)) {}
childProcess::~childProcess() = default;

result<std::unique_ptr<childProcess>> childProcess::start(const programRun& what) {
  auto p = std::make_unique<impl>();
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return std::unexpected(lastError("start", what.path));
  p->output.reset(out[0]);
  uniqueFd programOutput(out[1]);

  // Only the three standard descriptors reach the program, like the handle list on Windows.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, programOutput.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, programOutput.get(), 2);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  std::vector<char*> argv{const_cast<char*>(what.path.c_str())};
  for (const auto& a : what.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : what.env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  int failed = posix_spawn(&p->pid, what.path.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  programOutput.reset();
  if (failed != 0) {
    p->pid = -1;
    return std::unexpected(systemError("start", what.path, failed));
  }
  // Through syscall: glibc 2.36 declares pidfd_open without C linkage.
  p->exitWatch.reset(static_cast<int>(syscall(SYS_pidfd_open, p->pid, 0)));
  if (!p->exitWatch) {
    error e = lastError("start", what.path);
    kill(-p->pid, SIGKILL);
    waitpid(p->pid, nullptr, 0);
    p->pid = -1;
    return std::unexpected(e);
  }
  return std::unique_ptr<childProcess>(new childProcess(std::move(p)));
}

static int waitMillis(clock_::time_point until) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(until - clock_::now()).count();
  return static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX));
}

childProcess::event childProcess::next(clock_::time_point until, std::span<const std::byte>& piece) {
  pollfd watched[2];
  nfds_t n = 0;
  if (!p->outputEnded) watched[n++] = {p->output.get(), POLLIN, 0};
  if (!p->exited) watched[n++] = {p->exitWatch.get(), POLLIN, 0};
  if (poll(watched, n, waitMillis(until)) <= 0) return event::timeout;

  for (nfds_t i = 0; i < n; ++i) {
    if (watched[i].revents == 0) continue;
    int fd = watched[i].fd;
    if (fd == p->output.get()) {
      ssize_t got = read(fd, p->buf.data(), p->buf.size());
      if (got > 0) {
        piece = std::span(p->buf.data(), static_cast<size_t>(got));
        return event::output;
      }
      if (got < 0 && errno == EINTR) return event::timeout;
      p->outputEnded = true;
      return event::outputEnded;
    }
    if (fd == p->exitWatch.get()) {
      siginfo_t ended{};
      if (waitid(P_PID, static_cast<id_t>(p->pid), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 ||
          ended.si_pid != p->pid)
        continue;
      p->exited = true;
      p->status = ended.si_code == CLD_EXITED ? ended.si_status : 128 + ended.si_status;
      return event::exited;
    }
  }
  return event::timeout;
}

// The whole group: the program and everything it started.
void childProcess::terminate() { kill(-p->pid, SIGKILL); }

int64_t childProcess::exitCode() const { return p->status; }
