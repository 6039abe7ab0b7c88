#include <sched.h>
#include <unistd.h>

#include <cstdio>

#include "app/console.h"

// The kernel keeps the whole command line here, so the arguments need not travel from
// main; each ends with a NUL.
std::vector<std::string> processArgs() {
  std::vector<std::string> args;
  std::FILE* f = std::fopen("/proc/self/cmdline", "rb");
  if (!f) return args;
  std::string arg;
  for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) {
    if (c != '\0') {
      arg += static_cast<char>(c);
      continue;
    }
    args.push_back(arg);
    arg.clear();
  }
  if (!arg.empty()) args.push_back(arg);
  std::fclose(f);
  return args;
}

// Linux offers only hard memory limits (RLIMIT_AS, RLIMIT_DATA): past them allocations
// fail, which would turn a ceiling meant to steer into a crash. The native build does
// no collection, so it keeps to the processor limit alone.
void limitProcess() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) <= mostProcessors) return;
  cpu_set_t kept;
  CPU_ZERO(&kept);
  int count = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && count < mostProcessors; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) {
      CPU_SET(cpu, &kept);
      ++count;
    }
  }
  sched_setaffinity(0, sizeof kept, &kept);
}

void rawOutput() {}

// A terminal here takes UTF-8 as it is.
void writeText(std::FILE* to, std::string_view text) { std::fwrite(text.data(), 1, text.size(), to); }

bool isAdmin() { return geteuid() == 0; }

bool interactive() { return isatty(STDIN_FILENO) == 1; }

bool restartElevated() { return false; }

bool runElevated(const std::string&, std::span<const std::string>) { return false; }
