// The floor for the walk of the disk: the plainest recursion over FindFirstFileW and
// FindNextFileW that visits every entry once and follows no links. Prints the entries it
// saw and the seconds it took, for scripts/bench-walk.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "cputime_win.h"

namespace {

long long walk(const std::wstring& folder) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return 0;
  long long n = 0;
  do {
    const wchar_t* name = data.cFileName;
    if (name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0))) continue;
    ++n;
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
      n += walk(folder + L"\\" + name);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: walkfloor <folder>\n");
    return 2;
  }
  auto began = std::chrono::steady_clock::now();
  double cpuBegan = cpuSeconds();
  std::string folder = argv[1];
  long long n = walk(std::wstring(folder.begin(), folder.end()));  // the bench's paths are ASCII
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
  std::printf("%lld %.6f %.6f\n", n, took.count(), cpuSeconds() - cpuBegan);
  return 0;
}
