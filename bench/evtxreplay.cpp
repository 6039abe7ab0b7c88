// Not a benchmark of its own: reads event log files through the reader, readEvent and the
// event rules as `leads` does, the files held in memory so that the disk does not count, and
// prints events per second and MB per second, for scripts/bench-evtx.
//
// usage: evtxreplay <rounds> <file.evtx>...

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/spansource.h"
#include "collect/fixedpatterns.h"
#include "collect/readfile.h"
#include "collectors/logs/eventreplay.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: evtxreplay <rounds> <file.evtx>...\n", stderr);
    return 2;
  }
  if (!compileFixedPatterns()) return 2;
  int rounds = std::stoi(argv[1]);
  std::vector<std::string> files;
  double bytes = 0;
  for (int i = 2; i < argc; ++i) {
    fileBytes read = small(argv[i], int64_t(1) << 32);
    if (read.err) {
      std::fprintf(stderr, "%s: %s\n", argv[i], read.err->text().c_str());
      return 2;
    }
    bytes += static_cast<double>(read.data.size());
    files.push_back(std::move(read.data));
  }
  eventReplay replay([](const std::string&) {});
  auto began = std::chrono::steady_clock::now();
  for (int r = 0; r < rounds; ++r)
    for (const auto& f : files) {
      spanSource in(std::as_bytes(std::span(f)));
      if (!replay.eventLog(in, "bench")) return 2;
    }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  double mb = bytes * rounds / (1 << 20);
  std::printf("%lld %.6f %.3f\n", static_cast<long long>(replay.events), seconds, mb);
  return 0;
}
