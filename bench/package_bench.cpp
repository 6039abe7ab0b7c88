// How fast evidence goes into a package and comes out again, for the three kinds of files a
// collection mostly holds: text logs, program files, and files compressed already (stored,
// not deflated). Into the package: the bundle's whole path (waiting reader, SHA-256, deflate,
// CRC-32, AES counter mode, HMAC-SHA1, the disk, and the SHA-256 of the finished file).
// Out of it: `open` (decrypt and check into the scratch file, inflate, write every file),
// and the decryption alone. bytes_per_second is evidence bytes per wall-clock second,
// cpu_MiB/s the same per second of processor time of all threads (the steadier figure on a
// busy machine); "ratio" is package bytes per evidence byte. Each runs five times; read
// the medians.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/text.h"
#include "countingsink.h"
#include "package/bundle.h"
#include "package/open.h"
#include "package/unseal.h"
#include "sys/file.h"
#include "workfolder.h"

namespace {

constexpr size_t corpusSize = 32 << 20;
constexpr size_t logFileSize = 2 << 20;
constexpr int repetitions = 5;
constexpr std::string_view password = "correct horse battery staple";

struct corpusFile {
  std::string name;
  std::string data;
};
using corpus = std::vector<corpusFile>;

size_t corpusBytes(const corpus& files) {
  size_t n = 0;
  for (const auto& f : files) n += f.data.size();
  return n;
}

// Lines in the shape of web server logs, with the repetition real logs have; each file
// from its own seed so that no two files are alike.
std::string logText(unsigned seed, size_t size) {
  const char* paths[] = {"/index.html", "/api/v1/orders", "/static/app.js", "/login", "/images/logo.png"};
  const char* agents[] = {"Mozilla/5.0 (Windows NT 10.0; Win64; x64)", "curl/7.88.1", "python-requests/2.31"};
  std::mt19937 random(seed);
  std::string s;
  while (s.size() < size) {
    unsigned r = random();
    s += strf("2024-05-01 %02u:%02u:%02u 10.0.%u.%u GET %s - 443 - %s %u 0 0 %u\r\n", r % 24, r / 24 % 60,
              r / 1440 % 60, r % 7, r % 251, paths[r % 5], agents[r / 5 % 3], 200 + r % 3 * 100, r % 900);
  }
  s.resize(size);
  return s;
}

corpus textLogs() {
  corpus files;
  for (unsigned i = 0; i < corpusSize / logFileSize; ++i)
    files.push_back({strf("logs/u_ex%02u.log", i), logText(i + 1, logFileSize)});
  return files;
}

std::string wholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Real program files: /usr/bin in name order, topped up with this program itself where
// that folder is thin.
corpus programFiles() {
  corpus files;
  size_t total = 0;
  auto take = [&](const std::string& name, std::string data) {
    data.resize(std::min(data.size(), corpusSize - total));
    total += data.size();
    files.push_back({name, std::move(data)});
  };
  if (auto names = listFolder("/usr/bin")) {
    for (const auto& name : *names) {
      if (total >= corpusSize) break;
      std::string path = joinPath("/usr/bin", name);
      auto info = statPath(path);
      if (!info || !info->regular || info->size == 0) continue;
      take("bin/" + name, wholeFile(path));
    }
  }
  std::string self = wholeFile("/proc/self/exe");
  for (int i = 0; total < corpusSize && !self.empty(); ++i) take(strf("bin/self-%d", i), self);
  return files;
}

std::string gzipped(const std::string& data) {
  z_stream z{};
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Rotated logs and packed programs, as gzip makes them. Repeats cost the stored path the
// same as new data, so the two other corpora are gzipped over again until the size is met.
corpus compressedFiles(const corpus& logs, const corpus& programs) {
  corpus files;
  size_t total = 0;
  for (int round = 0; total < corpusSize; ++round) {
    for (const corpus* sources : {&logs, &programs}) {
      for (const auto& f : *sources) {
        if (total >= corpusSize) break;
        std::string data = gzipped(f.data);
        total += data.size();
        files.push_back({strf("gz/%d/%s.gz", round, f.name.c_str()), std::move(data)});
      }
    }
  }
  return files;
}

// Made on first use and kept for the whole program: "logs", "programs" or "compressed".
const corpus& corpusOf(const std::string& kind) {
  static std::map<std::string, corpus> made;
  if (auto found = made.find(kind); found != made.end()) return found->second;
  corpus files = kind == "logs"       ? textLogs()
                 : kind == "programs" ? programFiles()
                                      : compressedFiles(corpusOf("logs"), corpusOf("programs"));
  return made.emplace(kind, std::move(files)).first->second;
}

class memorySource : public source {
 public:
  explicit memorySource(std::string_view data) : rest(data) {}
  readResult read(std::span<std::byte> buf) override {
    size_t n = std::min(buf.size(), rest.size());
    std::memcpy(buf.data(), rest.data(), n);
    rest.remove_prefix(n);
    return {n, rest.empty() ? std::optional(endOfData()) : std::nullopt};
  }

 private:
  std::string_view rest;
};

std::string freshName(const char* stem) {
  static std::atomic<int> counter{0};
  return strf("%s-%d", stem, counter++);
}

// Processor time of the whole process, every thread, over the timed parts only: on a busy
// machine the wall-clock rate says as much about the neighbours as about the pipeline.
class processorClock {
 public:
  void start() { from = std::clock(); }
  void stop() { used += std::clock() - from; }
  // MiB per processor second, the unit Google Benchmark prints rates in.
  double rate(double bytes) const {
    return used > 0 ? bytes / (static_cast<double>(used) / CLOCKS_PER_SEC) / (1 << 20) : 0;
  }

 private:
  std::clock_t from = 0;
  std::clock_t used = 0;
};

// Packs the corpus; returns the package's path and size, or an error text.
result<closedPackage> pack(const corpus& files, const std::string& fileName) {
  auto b = openBundle(workFolder(), fileName, password, int64_t{1} << 40);
  if (!b) return std::unexpected(b.error());
  const auto modified = std::chrono::system_clock::now();
  for (const auto& f : files)
    if (auto added = (*b)->add(f.name, f.name, modified, {}, std::make_shared<memorySource>(f.data)); !added)
      return std::unexpected(added.error());
  return (*b)->close("quillmor-collect benchmark");
}

void intoPackage(benchmark::State& state, const std::string& kind) {
  const corpus& files = corpusOf(kind);
  int64_t packageSize = 0;
  processorClock cpu;
  for (auto _ : state) {
    cpu.start();
    std::string name = freshName("pack") + ".zip";
    auto closed = pack(files, name);
    cpu.stop();
    if (!closed) {
      state.SkipWithError(closed.error().text().c_str());
      break;
    }
    packageSize = closed->size;
    state.PauseTiming();
    (void)removeFile(joinPath(workFolder(), name));
    state.ResumeTiming();
  }
  double evidence = static_cast<double>(corpusBytes(files));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpusBytes(files)));
  state.counters["ratio"] = static_cast<double>(packageSize) / evidence;
  state.counters["cpu_MiB/s"] = cpu.rate(evidence * static_cast<double>(state.iterations()));
}

// One package per corpus, made on first use and kept for every run of the opening benchmarks.
result<std::string> packageOf(const std::string& kind) {
  static std::map<std::string, std::string> made;
  if (auto found = made.find(kind); found != made.end()) return found->second;
  std::string name = "open-" + kind + ".zip";
  auto closed = pack(corpusOf(kind), name);
  if (!closed) return std::unexpected(closed.error());
  return made.emplace(kind, joinPath(workFolder(), name)).first->second;
}

void openPackage(benchmark::State& state, const std::string& kind) {
  auto package = packageOf(kind);
  if (!package) {
    state.SkipWithError(package.error().text().c_str());
    return;
  }
  std::FILE* quiet = std::fopen("/dev/null", "w");
  openConsole console{.in = stdin, .out = quiet, .err = stderr, .envSecret = std::string(password)};
  processorClock cpu;
  for (auto _ : state) {
    cpu.start();
    std::string target = joinPath(workFolder(), freshName("opened"));
    int status = openCommand({*package, target}, console);
    cpu.stop();
    if (status != 0) {
      state.SkipWithError("open failed");
      break;
    }
    state.PauseTiming();
    (void)removeTree(target);
    state.ResumeTiming();
  }
  std::fclose(quiet);
  double evidence = static_cast<double>(corpusBytes(corpusOf(kind)));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpusBytes(corpusOf(kind))));
  state.counters["cpu_MiB/s"] = cpu.rate(evidence * static_cast<double>(state.iterations()));
}

// Only the outer layer: rates here are bytes of the inner archive, not of the evidence.
void decryptOnly(benchmark::State& state, const std::string& kind) {
  auto package = packageOf(kind);
  if (!package) {
    state.SkipWithError(package.error().text().c_str());
    return;
  }
  int64_t packageSize = 0;
  processorClock cpu;
  for (auto _ : state) {
    cpu.start();
    auto file = osFile::openRead(*package);
    countingSink inner;
    bool done = file && unseal(*file, password, inner);
    cpu.stop();
    if (!done) {
      state.SkipWithError("unseal failed");
      break;
    }
    packageSize = static_cast<int64_t>(inner.count);
  }
  state.SetBytesProcessed(state.iterations() * packageSize);
  state.counters["cpu_MiB/s"] = cpu.rate(static_cast<double>(state.iterations() * packageSize));
}

// Wall-clock time, since the bundle reads every file through a task of its own.
void settings(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(repetitions)->ReportAggregatesOnly(true);
}

BENCHMARK_CAPTURE(intoPackage, logs, std::string("logs"))->Apply(settings);
BENCHMARK_CAPTURE(intoPackage, programs, std::string("programs"))->Apply(settings);
BENCHMARK_CAPTURE(intoPackage, compressed, std::string("compressed"))->Apply(settings);
BENCHMARK_CAPTURE(openPackage, logs, std::string("logs"))->Apply(settings);
BENCHMARK_CAPTURE(openPackage, programs, std::string("programs"))->Apply(settings);
BENCHMARK_CAPTURE(openPackage, compressed, std::string("compressed"))->Apply(settings);
BENCHMARK_CAPTURE(decryptOnly, logs, std::string("logs"))->Apply(settings);
BENCHMARK_CAPTURE(decryptOnly, programs, std::string("programs"))->Apply(settings);
BENCHMARK_CAPTURE(decryptOnly, compressed, std::string("compressed"))->Apply(settings);

}  // namespace
