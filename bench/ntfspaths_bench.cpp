// The paths of a file table whose entries reference each other in loops of two, as a
// damaged or hostile table may, beside a table of real folders: the time per path stays
// the same as the table grows. Read the time per item across the sizes.

#include <benchmark/benchmark.h>

#include <string>

#include "access/ntfspaths.h"

namespace {

ntfsEntry named(uint64_t index, uint64_t parent, std::string name) {
  ntfsEntry e;
  e.index = index;
  e.sequence = 1;
  e.names.push_back({std::move(name), parent, 1, 1, {}});
  return e;
}

// Entries from 64 on: in loops of two, or ten files in each folder of a tree three deep.
ntfsPathBook table(uint64_t entries, bool loops) {
  ntfsPathBook book;
  for (uint64_t i = 0; i < entries; ++i) {
    uint64_t at = 64 + i;
    uint64_t parent = loops ? (i % 2 ? at - 1 : at + 1) : i < 10 ? ntfsPathBook::rootEntry : 64 + i / 10 - 1;
    book.add(named(at, parent, "entry" + std::to_string(i)));
  }
  return book;
}

void paths(benchmark::State& state, bool loops) {
  auto entries = static_cast<uint64_t>(state.range(0));
  for (auto _ : state) {
    ntfsPathBook book = table(entries, loops);
    size_t bytes = 0;
    for (uint64_t i = 0; i < entries; ++i) bytes += book.path(64 + i, '\\').size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void loopsOfTwo(benchmark::State& state) { paths(state, true); }
void tree(benchmark::State& state) { paths(state, false); }

BENCHMARK(loopsOfTwo)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK(tree)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);

}  // namespace
