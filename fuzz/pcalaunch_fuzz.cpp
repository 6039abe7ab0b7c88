// Both of the Program Compatibility Assistant's files read from the fuzzer's bytes, and their
// records: the caps hold, every entry has a path, and each damaged line is noted once.

#include <cstddef>
#include <cstdint>
#include <span>

#include "access/pcalaunch.h"
#include "collectors/activity/pcarecords.h"

namespace {

void check(const pcaFile& f) {
  if (f.entries.size() > pcaEntriesMax || f.notes.size() > 3) __builtin_trap();
  for (const pcaEntry& e : f.entries)
    if (e.path.empty()) __builtin_trap();
  if (pcaRecords(f, "PcaAppLaunchDic.txt").size() != f.entries.size()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span bytes(reinterpret_cast<const std::byte*>(data), size);
  check(readPcaLaunchList(bytes));
  check(readPcaGeneralDb(bytes));
  return 0;
}
