// Test helper: holdlocked <file> [milliseconds] creates the file, writes a line to it and
// keeps it open sharing nothing with anyone, as a program that locks its file does, until
// it is ended or the time (60 s when not given) is over. It prints "ready" once the file is
// held. Windows only: POSIX has no such lock, and there it only says so.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>

static const char line[] = "locked by its writer\n";

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: holdlocked <file> [milliseconds]\n");
    return 2;
  }
  long long ms = argc > 2 ? std::atoll(argv[2]) : 60000;
  int units = MultiByteToWideChar(CP_UTF8, 0, argv[1], -1, nullptr, 0);
  std::wstring path(units > 0 ? units : 1, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, argv[1], -1, path.data(), units);
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "holdlocked: cannot open %s: error %lu\n", argv[1], GetLastError());
    return 1;
  }
  DWORD written = 0;
  WriteFile(f, line, sizeof line - 1, &written, nullptr);
  std::printf("ready\n");
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  return 0;
}
#else
int main() {
  std::fprintf(stderr, "holdlocked: Windows only\n");
  return 2;
}
#endif
