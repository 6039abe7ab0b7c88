#include <cstdio>
#include <cstdlib>

#include "app/start.h"

// A step the scheduler left behind may still be running: ending without the static
// destructors keeps it from touching tables that are gone.
int main() {
  int status = start();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}
