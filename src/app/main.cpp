#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#include "app/start.h"

// A step the scheduler left behind may still be running: ending without the static
// destructors keeps it from touching tables that are gone. Whatever escapes the commands
// still ends with a message and status 2, never with an abort.
int main() {
  int status = 2;
  try {
    status = start();
  } catch (const std::bad_alloc&) {
    std::fputs("Error: out of memory\n", stderr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Error: %s\n", e.what());
  } catch (...) {
    std::fputs("Error: an unexpected failure\n", stderr);
  }
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}
