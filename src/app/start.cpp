#include "app/start.h"

#include <cstdio>

int start() {
  std::printf("quillmor-collect %s\n", QUILLMOR_VERSION);
  return 0;
}
