#pragma once
// For targets whose code matches the fixed patterns: they are compiled once, before the
// first input, and a pattern that does not compile ends the run at once.

#include <cstdio>
#include <cstdlib>

#include "collect/fixedpatterns.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  status compiled = compileFixedPatterns();
  if (!compiled) {
    std::fprintf(stderr, "%s\n", compiled.error().text().c_str());
    std::abort();
  }
  return 0;
}
