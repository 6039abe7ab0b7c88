// The recent-files step walking one folder as its only root, without a package: prints the
// files it saw and the seconds the walk took, for scripts/bench-walk. The window starts
// now unless a number of days is given, so by default the walk opens nothing and what is
// measured is the cost of one directory entry.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "collect/fixedpatterns.h"
#include "collectors/files/files.h"
#include "cputime_win.h"
#include "engine/run.h"
#include "engine/step.h"
#include "sys/windows.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: walkfiles <folder> [days]\n");
    return 2;
  }
  if (auto compiled = compileFixedPatterns(); !compiled) {
    std::fprintf(stderr, "%s\n", compiled.error().text().c_str());
    return 2;
  }
  auto r = std::make_shared<run>(options{});
  r->since = std::chrono::system_clock::now() -
             std::chrono::hours(24) * (argc == 3 ? std::strtol(argv[2], nullptr, 10) : 0);
  step s(r, "Recent files on the disk");
  std::string root = argv[1];
  auto began = std::chrono::steady_clock::now();
  double cpuBegan = cpuSeconds();
  collectFiles(s, {"C:\\Windows", "C:\\", {root}});
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
  std::printf("%s|%.6f %.6f\n", s.notes().found.c_str(), took.count(), cpuSeconds() - cpuBegan);
  return 0;
}
