// Amcache entries per second from the Windows 10 sample (a dirty hive and its two logs): the
// logs applied, the hive opened and every entry read, as the traces step does once per run.
// Read items_per_second; regripper's amcache plugin on the same hive is the comparison.

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "collectors/traces/amcache.h"

namespace {

const std::filesystem::path sample =
    std::filesystem::path(QUILLMOR_SHARED_FOLDER) / "artefact-samples/win10/Amcache/Amcache.hve";

std::vector<std::byte> whole(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::vector<char> c((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::byte> out(c.size());
  std::memcpy(out.data(), c.data(), c.size());
  return out;
}

void amcacheWithLogs(benchmark::State& state) {
  auto hive = whole(sample);
  std::vector<std::vector<std::byte>> logs = {whole(sample.string() + ".LOG1"),
                                              whole(sample.string() + ".LOG2")};
  if (hive.empty()) {
    state.SkipWithError("the Amcache sample is missing");
    return;
  }
  size_t entries = 0;
  for (auto _ : state) {
    std::vector<std::string> notes;
    auto got = amcacheEntries(hive, logs, notes);
    entries += got.size();
    benchmark::DoNotOptimize(got);
  }
  state.SetItemsProcessed(static_cast<int64_t>(entries));
}
BENCHMARK(amcacheWithLogs)->Unit(benchmark::kMillisecond);

}  // namespace
