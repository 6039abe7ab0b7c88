// Test helper: printbytes <count> [pattern] [status] writes <count> bytes to the standard
// output, repeating <pattern> ("x" when not given), and exits with <status> (0).
#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: printbytes <count> [pattern] [status]\n");
    return 2;
  }
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);  // a line feed stays one byte
#endif
  long long count = std::atoll(argv[1]);
  std::string pattern = argc > 2 ? argv[2] : "x";
  if (pattern.empty()) pattern = "x";
  std::string block;
  while (block.size() < 65536) block += pattern;
  while (count > 0) {
    size_t n = count < static_cast<long long>(block.size()) ? static_cast<size_t>(count) : block.size();
    if (std::fwrite(block.data(), 1, n, stdout) != n) return 1;
    count -= static_cast<long long>(n);
  }
  std::fflush(stdout);
  return argc > 3 ? std::atoi(argv[3]) : 0;
}
