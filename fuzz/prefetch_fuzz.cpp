// A Prefetch file of the fuzzer's bytes, compressed or not, and the record made of what was
// read: the caps hold whatever the file claims.

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>

#include "access/prefetch.h"
#include "collectors/traces/prefetchrecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto pf = readPrefetch(std::span(reinterpret_cast<const std::byte*>(data), size));
  if (!pf) return 0;
  if (pf->files.size() > prefetchFilesMax || pf->volumes.size() > prefetchVolumesMax ||
      pf->lastRuns.size() > 8)
    __builtin_trap();
  std::map<uint32_t, std::string> drives;
  for (const prefetchVolume& v : pf->volumes) drives[v.serial] = "C:";
  prefetchRun r = prefetchRecord(*pf, "X.EXE-00000000.pf", drives);
  if (r.Hash.size() != 8 || r.Runs.size() > pf->lastRuns.size()) __builtin_trap();
  return 0;
}
