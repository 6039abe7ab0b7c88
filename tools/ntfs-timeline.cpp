// ntfs-timeline IMAGE-OR-$MFT [--since ISO-TIME]: the file table as a bodyfile, as
// `fls -r -m /` prints it.

#include <iostream>
#include <string>
#include <vector>

#include "tools/ntfstimeline.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  return ntfsTimeline(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
