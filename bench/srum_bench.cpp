// How many rows of the resource usage database the reader hands on per second, through the
// file as the collection reads it (a file on disk, not a copy in memory), and the peak
// memory of the process after the runs. SRUM_DB names another database; by default the
// clean sample of ../shared. Read items_per_second and peak_rss_kib.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "collectors/traces/srum.h"

namespace {

std::string database() {
  if (const char* db = std::getenv("SRUM_DB")) return db;
  return (std::filesystem::path(QUILLMOR_SHARED_FOLDER) / "artefact-samples/win10/SRUM-clean/SRUDB.dat")
      .lexically_normal()
      .string();
}

void readRows(benchmark::State& state) {
  const std::string path = database();
  int64_t rows = 0;
  for (auto _ : state) {
    auto in = openFileAccess(path);
    if (!in) {
      state.SkipWithError(("cannot open " + path).c_str());
      return;
    }
    auto notes = readSrum(
        **in, [&](const srumNetwork&) { ++rows; }, [&](const srumResources&) { ++rows; });
    benchmark::DoNotOptimize(notes);
  }
  state.SetItemsProcessed(rows);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_kib"] = static_cast<double>(usage.ru_maxrss);
}
BENCHMARK(readRows)->Unit(benchmark::kMillisecond);

}  // namespace
