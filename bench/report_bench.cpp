// The two costs of the summary at the end of a run, which the person waits for after the
// last step: masking the AI folder's texts, in MiB of text per second over a 2.8 MB log of
// mixed lines (web requests, event rows, command lines, some with secrets in them); and the
// whole of finish on a run that listed 100,000 processes, into a package in a temporary
// folder. Each runs five times; read the medians. Beside the wall-clock figures, cpu_MiB/s
// and cpu_ms count processor time of all threads, the steadier figures on a busy machine.

#include <benchmark/benchmark.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "base/text.h"
#include "collect/fixedpatterns.h"
#include "engine/run.h"
#include "package/bundle.h"
#include "report/finish.h"
#include "report/masker.h"
#include "sys/file.h"
#include "workfolder.h"

namespace {

constexpr int repetitions = 5;

// About one line in ten carries something the masker must replace, the way logs of a
// machine under attack do; the rest are the ordinary lines it must pass over quickly.
std::string mixedLog(size_t size) {
  std::mt19937 random(42);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  std::string s;
  while (s.size() < size) {
    int n = pick(1000);
    std::string time = strf("2024-05-01T%02d:%02d:%02dZ", pick(24), pick(60), pick(60));
    switch (pick(10)) {
      case 0:
        s += strf("%s GET /login.php?user=u%d&password=Pw%d! 443 - 203.0.113.%d Mozilla/5.0 200\n",
                  time.c_str(), n, n, pick(250));
        break;
      case 1:
        s += strf(
            R"({"time":"%s","id":4688,"command":"cmd.exe /c net user svc%d Winter%d! /add","user":"admin%d@corp.example"})"
            "\n",
            time.c_str(), n, n, n);
        break;
      case 2:
        s += strf(
            "%s POST /api/v1/orders 443 - 198.51.100.%d curl/7.88 Authorization: Bearer "
            "eyJhbGciOiJI%d.eyJzdWIi%dxx.sig\n",
            time.c_str(), pick(250), n, n);
        break;
      default:
        s += strf(
            R"({"time":"%s","id":%d,"channel":"System","provider":"Service Control Manager","message":"The service %d entered the running state."})"
            "\n",
            time.c_str(), 7036 + pick(4), n);
        s += strf(
            "%s GET /static/app%d.js 443 - 10.0.0.%d Mozilla/5.0+(Windows+NT+10.0;+Win64;+x64) 200 0 0 %d\n",
            time.c_str(), n, pick(250), pick(900));
    }
  }
  s.resize(size);
  return s;
}

void maskLog(benchmark::State& state) {
  if (auto compiled = compileFixedPatterns(); !compiled) {
    state.SkipWithError(compiled.error().text().c_str());
    return;
  }
  const std::string log = mixedLog(aiLogCap);
  std::clock_t used = 0;
  for (auto _ : state) {
    std::clock_t from = std::clock();
    masker m;
    benchmark::DoNotOptimize(m.mask(log));
    used += std::clock() - from;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * log.size()));
  double seconds = static_cast<double>(used) / CLOCKS_PER_SEC;
  state.counters["cpu_MiB/s"] =
      seconds > 0
          ? static_cast<double>(log.size()) * static_cast<double>(state.iterations()) / seconds / (1 << 20)
          : 0;
}

std::shared_ptr<run> manyProcesses(int count) {
  auto r = std::make_shared<run>(options{});
  r->host.Hostname = "BENCH-01";
  std::vector<process> procs;
  procs.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    process p;
    p.PID = 1000 + i;
    p.Parent = 4;
    p.Name = strf("worker%d.exe", i % 50);
    p.User = "CORP\\svc";
    p.Path = strf("C:\\Program Files\\Vendor\\worker%d.exe", i % 50);
    p.Command = strf("\"%s\" --job %d --token=abc%d", p.Path.c_str(), i, i % 500);
    p.Started = "2024-05-01T09:00:00Z";
    p.SHA256 = std::string(64, "0123456789abcdef"[i % 16]);
    procs.push_back(std::move(p));
  }
  r->publish("Processes", [&](recordLists& l) { l.procs = std::move(procs); });
  r->leads.add("high", "A worker runs from an odd place", "Why.", "processes.jsonl", "PID 1000, worker0.exe");
  return r;
}

void finishManyProcesses(benchmark::State& state) {
  if (auto compiled = compileFixedPatterns(); !compiled) {
    state.SkipWithError(compiled.error().text().c_str());
    return;
  }
  static std::atomic<int> counter{0};
  const programInfo about{"quillmor-collect bench", "https://viewer.example", "https://guide.example"};
  std::clock_t used = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto r = manyProcesses(static_cast<int>(state.range(0)));
    std::string name = strf("finish-%d.zip", counter++);
    auto b = openBundle(workFolder(), name, "correct horse battery staple", int64_t{1} << 40);
    if (!b) {
      state.SkipWithError(b.error().text().c_str());
      break;
    }
    r->b = *b;
    state.ResumeTiming();
    std::clock_t from = std::clock();
    auto notes = finish(*r, about);
    used += std::clock() - from;
    state.PauseTiming();
    if (!notes.empty()) {
      state.SkipWithError(notes.front().c_str());
      break;
    }
    (void)r->b->close("");
    (void)removeFile(joinPath(workFolder(), name));
    state.ResumeTiming();
  }
  state.counters["cpu_ms"] =
      1000.0 * static_cast<double>(used) / CLOCKS_PER_SEC / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(maskLog)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(repetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(finishManyProcesses)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(repetitions)
    ->ReportAggregatesOnly(true);
