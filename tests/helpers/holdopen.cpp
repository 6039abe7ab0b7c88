// Test helper: holdopen <file> [milliseconds] creates the file, writes a line to it and keeps
// it open for writing, letting others only read, until it is ended or the time (60 s when
// not given) is over. It prints "ready" once the file is held.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

static const char line[] = "held open for writing\n";

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: holdopen <file> [milliseconds]\n");
    return 2;
  }
  long long ms = argc > 2 ? std::atoll(argv[2]) : 60000;
#ifdef _WIN32
  int units = MultiByteToWideChar(CP_UTF8, 0, argv[1], -1, nullptr, 0);
  std::wstring path(units > 0 ? units : 1, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, argv[1], -1, path.data(), units);
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "holdopen: cannot open %s: error %lu\n", argv[1], GetLastError());
    return 1;
  }
  DWORD written = 0;
  WriteFile(f, line, sizeof line - 1, &written, nullptr);
#else
  int f = ::open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (f < 0) {
    std::perror("holdopen");
    return 1;
  }
  if (::write(f, line, sizeof line - 1) < 0) return 1;
#endif
  std::printf("ready\n");
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  return 0;
}
