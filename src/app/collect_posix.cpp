#include <cstdio>

#include "app/collect.h"

// The native build is the investigator's side: it makes keys and opens packages, but
// the evidence it would gather lives only on Windows.
int collect(options, std::optional<std::vector<job>>) {
  std::fputs(
      "Error: collecting evidence needs Windows; on this system quillmor-collect serves help, version, "
      "keygen and open\n",
      stderr);
  return 2;
}
