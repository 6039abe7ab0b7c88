// Test helper: sleeper <milliseconds> sleeps that long and exits with status 0.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: sleeper <milliseconds>\n");
    return 2;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(std::atoll(argv[1])));
  return 0;
}
