// Test helper: leavechild exit|stay starts a copy of itself that sleeps for 60 s without
// holding the output, prints "grandchild <pid>", and then exits at once (exit) or sleeps
// for 60 s itself (stay). Whoever runs it sees a program that leaves a process behind.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#ifdef _WIN32
#include <windows.h>

#include <string>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

static void sleepLong() { std::this_thread::sleep_for(std::chrono::seconds(60)); }

// The process number of the started copy, or 0.
static unsigned long startGrandchild() {
#ifdef _WIN32
  wchar_t exe[32768];
  DWORD n = GetModuleFileNameW(nullptr, exe, 32768);
  if (n == 0 || n >= 32768) return 0;
  std::wstring line = L"\"" + std::wstring(exe, n) + L"\" --grandchild";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                      &pi))
    return 0;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return pi.dwProcessId;
#else
  pid_t pid = fork();
  if (pid < 0) return 0;
  if (pid == 0) {
    int none = open("/dev/null", O_WRONLY);
    dup2(none, 1);
    dup2(none, 2);
    sleepLong();
    _exit(0);
  }
  return static_cast<unsigned long>(pid);
#endif
}

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--grandchild") == 0) {
    sleepLong();
    return 0;
  }
  if (argc != 2 || (std::strcmp(argv[1], "exit") != 0 && std::strcmp(argv[1], "stay") != 0)) {
    std::fprintf(stderr, "usage: leavechild exit|stay\n");
    return 2;
  }
  unsigned long pid = startGrandchild();
  if (pid == 0) return 1;
  std::printf("grandchild %lu\n", pid);
  std::fflush(stdout);
  if (std::strcmp(argv[1], "stay") == 0) sleepLong();
  return 0;
}
