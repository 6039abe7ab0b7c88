// Chooses the deflate level of the inner archive: the three kinds of evidence it mostly
// holds (text logs, program files, data that is compressed or encrypted already) through
// the ZIP writer at levels 1, 3 and 6. Read bytes_per_second for speed and the "ratio"
// counter (stored bytes per input byte) for size.

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>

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

// A real program file: this benchmark itself, repeated up to the sample size.
std::string programs() {
  std::ifstream in("/proc/self/exe", std::ios::binary);
  std::string one((std::istreambuf_iterator<char>(in)), {});
  std::string s;
  while (!one.empty() && s.size() < sampleSize) s += one;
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
  size_t stored = 0;
  for (auto _ : state) {
    countingSink out;
    zipWriter w(out, {.level = level});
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

BENCHMARK(textLogs)->Arg(1)->Arg(3)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(binaries)->Arg(1)->Arg(3)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(random)->Arg(1)->Arg(3)->Arg(6)->Unit(benchmark::kMillisecond);

}  // namespace
