// A collection run with the real command line and environment but no steps: what a run does
// around them (the password, the folder, the package and its checksum) in a few seconds.
#include <span>
#include <string>
#include <vector>

#include "app/collect.h"
#include "app/console.h"
#include "app/start.h"

int main() {
  rawOutput();
  std::vector<std::string> args = processArgs();
  std::span<const std::string> afterPath(args);
  if (!afterPath.empty()) afterPath = afterPath.subspan(1);
  commands run = programCommands();
  run.collect = [](options o) { return collect(o, std::vector<job>{}); };
  return start(afterPath, stdout, stderr, run);
}
