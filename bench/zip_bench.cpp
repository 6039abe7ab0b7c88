// Chooses the deflate level of the inner archive: the three kinds of evidence it mostly
// holds (text logs, program files, data that is compressed or encrypted already) through
// the ZIP writer at ISA-L's levels 0 to 3, deflated on the caller's thread alone and on two
// threads beside it. Read bytes_per_second for speed (wall clock) and the "ratio" counter
// (stored bytes per input byte) for size.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "countingsink.h"
#include "package/zipwriter.h"

namespace {

constexpr size_t sampleSize = 8 << 20;

// Lines in the shape of web server and event logs, with the repetition real logs have.
std::string logs() {
  const char* paths[] = {"/index.html", "/api/v1/orders", "/static/app.js", "/login", "/images/logo.png"};
  const char* agents[] = {"Mozilla/5.0 (Windows NT 10.0; Win64; x64)", "curl/7.88.1", "python-requests/2.31"};
  std::mt19937 random(1);
  std::string s;
  while (s.size() < sampleSize) {
    unsigned r = random();
    s += "2024-05-01 " + std::to_string(r % 24) + ":" + std::to_string(r / 24 % 60) + ":" +
         std::to_string(r / 1440 % 60) + " 10.0." + std::to_string(r % 7) + "." + std::to_string(r % 251) +
         " GET " + paths[r % 5] + " - 443 - " + agents[r / 5 % 3] + " " + std::to_string(200 + r % 3 * 100) +
         " 0 0 " + std::to_string(r % 900) + "\r\n";
  }
  s.resize(sampleSize);
  return s;
}

// Real Windows program files, Wine's, in name order; this benchmark itself where Wine is missing.
std::string programs() {
  std::string s;
  std::error_code failed;
  std::vector<std::filesystem::path> files;
  for (const auto& f :
       std::filesystem::directory_iterator("/usr/lib/x86_64-linux-gnu/wine/x86_64-windows", failed))
    if (f.is_regular_file()) files.push_back(f.path());
  std::sort(files.begin(), files.end());
  files.push_back("/proc/self/exe");
  for (size_t i = 0; s.size() < sampleSize && !files.empty(); ++i) {
    std::ifstream in(files[std::min(i, files.size() - 1)], std::ios::binary);
    s.append(std::istreambuf_iterator<char>(in), {});
  }
  s.resize(sampleSize);
  return s;
}

std::string randomData() {
  std::mt19937 random(2);
  std::string s(sampleSize, '\0');
  for (char& c : s) c = static_cast<char>(random());
  return s;
}

void deflateLevel(benchmark::State& state, const std::string& data) {
  int level = static_cast<int>(state.range(0));
  int threads = static_cast<int>(state.range(1));
  size_t stored = 0;
  for (auto _ : state) {
    countingSink out;
    zipWriter w(out, {.level = level, .threads = threads});
    auto entry = w.createEntry("evidence.bin");
    // The pieces of a bundle copy.
    for (size_t at = 0; at < data.size(); at += 128 << 10) {
      auto piece = std::as_bytes(std::span(data)).subspan(at, std::min<size_t>(128 << 10, data.size() - at));
      benchmark::DoNotOptimize((*entry)->write(piece));
    }
    benchmark::DoNotOptimize(w.finish());
    stored = out.count;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
  state.counters["ratio"] = static_cast<double>(stored) / static_cast<double>(data.size());
}

void textLogs(benchmark::State& state) {
  static const std::string data = logs();
  deflateLevel(state, data);
}

void binaries(benchmark::State& state) {
  static const std::string data = programs();
  deflateLevel(state, data);
}

void random(benchmark::State& state) {
  static const std::string data = randomData();
  deflateLevel(state, data);
}

// Level by threads beside the caller's.
void levels(benchmark::internal::Benchmark* b) {
  b->ArgsProduct({{0, 1, 2, 3}, {0, 2}})
      ->ArgNames({"level", "threads"})
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

BENCHMARK(textLogs)->Apply(levels);
BENCHMARK(binaries)->Apply(levels);
BENCHMARK(random)->Apply(levels);

}  // namespace
