// Test helper: printsleep <milliseconds> <text>... writes the texts in turn, the first to
// the standard output, the second to the standard error and so on, each flushed at once,
// then sleeps that long and exits with status 0.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: printsleep <milliseconds> <text>...\n");
    return 2;
  }
  for (int i = 2; i < argc; ++i) {
    std::FILE* to = i % 2 == 0 ? stdout : stderr;
    std::fputs(argv[i], to);
    std::fflush(to);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(std::atoll(argv[1])));
  return 0;
}
