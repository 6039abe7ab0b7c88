// How many Prefetch files per second the reader turns into records, from bytes already in
// memory: the traces step reads a few hundred per machine, so this bounds its share of the
// step's time. Read items_per_second (files); Windows 10's files are compressed, Windows
// 11's samples are not.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "access/prefetch.h"
#include "collectors/traces/prefetchrecord.h"

namespace {

struct sample {
  std::string name;
  std::vector<std::byte> bytes;
};

std::vector<sample> folder(const std::string& name) {
  std::vector<sample> files;
  std::error_code ec;
  for (const auto& e :
       std::filesystem::directory_iterator(std::string(QUILLMOR_SHARED_FOLDER) + "/" + name, ec)) {
    std::ifstream in(e.path(), std::ios::binary);
    std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    sample s{e.path().filename().string(), std::vector<std::byte>(raw.size())};
    std::transform(raw.begin(), raw.end(), s.bytes.begin(), [](char c) { return std::byte(c); });
    files.push_back(std::move(s));
  }
  return files;
}

void readAll(benchmark::State& state, const std::string& name) {
  const std::vector<sample> files = folder(name);
  if (files.empty()) {
    state.SkipWithError(("no samples in ../shared/" + name).c_str());
    return;
  }
  const std::map<uint32_t, std::string> drives = {{0x46B7C36B, "C:"}};
  for (auto _ : state)
    for (const sample& s : files) {
      auto pf = readPrefetch(s.bytes);
      if (!pf) {
        state.SkipWithError((s.name + ": " + pf.error().msg).c_str());
        return;
      }
      benchmark::DoNotOptimize(prefetchRecord(*pf, s.name, drives));
    }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(files.size()));
}

void win10Compressed(benchmark::State& state) { readAll(state, "artefact-samples/win10/Prefetch"); }
void win11Plain(benchmark::State& state) { readAll(state, "artefact-samples/win11/Prefetch-v31"); }

}  // namespace

BENCHMARK(win10Compressed)->Unit(benchmark::kMillisecond);
BENCHMARK(win11Plain)->Unit(benchmark::kMillisecond);
