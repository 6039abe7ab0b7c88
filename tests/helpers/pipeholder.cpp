// Test helper: pipeholder <seconds> prints "parent", starts a copy of itself that inherits
// the standard output and keeps it open for <seconds> without writing, and exits at once.
// A reader of the output therefore sees no end of the data when the program it started
// has ended.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

static int startChild(const char* seconds) {
#ifdef _WIN32
  wchar_t exe[32768];
  DWORD n = GetModuleFileNameW(nullptr, exe, 32768);
  if (n == 0 || n >= 32768) return 1;
  std::wstring line = L"\"" + std::wstring(exe, n) + L"\" --child ";
  for (const char* c = seconds; *c; ++c) line += static_cast<wchar_t>(*c);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  SetHandleInformation(si.hStdOutput, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                      &pi))
    return 1;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return 0;
#else
  pid_t pid = fork();
  if (pid < 0) return 1;
  if (pid == 0) {
    std::this_thread::sleep_for(std::chrono::seconds(std::atoll(seconds)));
    _exit(0);
  }
  return 0;
#endif
}

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--child") {
    std::this_thread::sleep_for(std::chrono::seconds(std::atoll(argv[2])));
    return 0;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: pipeholder <seconds>\n");
    return 2;
  }
  std::printf("parent\n");
  std::fflush(stdout);
  return startChild(argv[1]);
}
