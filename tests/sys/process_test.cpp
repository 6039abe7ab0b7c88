#include "sys/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/text.h"
#include "helpers/helperprogram.h"
#include "sys/file.h"

#ifdef _WIN32
#include "sys/handles_win.h"
// After windows.h, which it needs.
#include <tlhelp32.h>
#endif

using namespace std::chrono;
using namespace std::string_literals;

namespace {
struct outcome {
  result<programEnd> end;
  std::string output;
};

outcome runHelper(const std::string& helper, std::vector<std::string> args, nanoseconds limit = 60s,
                  std::stop_token stop = {}, nanoseconds grace = 3s) {
  std::string output;
  programRun what{helperProgram(helper), std::move(args), {}, steady_clock::now() + limit, stop, grace};
  auto end = runProgram(what, [&output](std::span<const std::byte> piece) {
    output.append(reinterpret_cast<const char*>(piece.data()), piece.size());
  });
  return {end, output};
}

std::string scratchFile(const std::string& name) {
  return joinPath(::testing::TempDir(),
                  strf("quillmor-process-%s-%08x", name.c_str(), std::random_device{}()));
}

// Whether the process with this number still runs the named program: under Windows as the
// process list shows it, elsewhere as /proc does, where a zombie has ended.
bool stillRuns(unsigned long pid, const std::string& program) {
#ifdef _WIN32
  winFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return true;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL ok = Process32FirstW(snapshot.get(), &entry); ok; ok = Process32NextW(snapshot.get(), &entry))
    if (entry.th32ProcessID == pid && startsWith(lower(narrow(entry.szExeFile)), program)) return true;
  return false;
#else
  std::ifstream stat(strf("/proc/%lu/stat", pid));
  std::string line;
  if (!std::getline(stat, line)) return false;
  size_t name = line.rfind(')');
  if (name == std::string::npos || name + 2 >= line.size() || line[name + 2] == 'Z') return false;
  std::ifstream cmdline(strf("/proc/%lu/cmdline", pid));
  std::stringstream args;
  args << cmdline.rdbuf();
  return args.str().find(program) != std::string::npos;
#endif
}

// A killed process ends soon, not at once: looked at again for up to 10 s.
bool endsSoon(unsigned long pid, const std::string& program) {
  for (int i = 0; i < 200; ++i) {
    if (!stillRuns(pid, program)) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

std::string readText(const std::string& path) {
  std::string text;
  auto f = osFile::openRead(path);
  if (!f) return text;
  std::vector<std::byte> buf(4096);
  for (readResult got = f->read(buf); got.n > 0; got = f->read(buf))
    text.append(reinterpret_cast<const char*>(buf.data()), got.n);
  return text;
}
}  // namespace

TEST(EnvironmentBlock, SortsByNameWithoutRegardToCaseAndEndsWithTwoZeros) {
  struct testCase {
    std::string what;
    std::vector<std::string> env;
    std::u16string block;
  };
  std::vector<testCase> cases = {
      {"empty", {}, u"\0\0"s},
      {"one", {"PATH=C:\\Windows"}, u"PATH=C:\\Windows\0\0"s},
      {"letter case does not decide the order",
       {"windir=C:\\W", "SystemRoot=C:\\W", "PATHEXT=.EXE", "PATH=x", "APPDATA=a"},
       u"APPDATA=a\0PATH=x\0PATHEXT=.EXE\0SystemRoot=C:\\W\0windir=C:\\W\0\0"s},
      {"by name, not by the text after it", {"A+=1", "A=2"}, u"A=2\0A+=1\0\0"s},
      // Compared in upper case, as Windows does: B comes before _, and so does b.
      {"upper case decides around punctuation", {"a_=1", "ab=2"}, u"ab=2\0a_=1\0\0"s},
      {"empty entries would end the block early", {"", "B=1", "\0"s, "A=1"}, u"A=1\0B=1\0\0"s},
      {"NULs inside are removed", {"A=x\0y"s}, u"A=xy\0\0"s},
      {"non-ASCII values",
       {"USERPROFILE=C:\\Users\\J\xC3\xBCrgen"},
       u"USERPROFILE=C:\\Users\\J\u00FCrgen\0\0"s},
  };
  for (const auto& c : cases) EXPECT_EQ(environmentBlock(c.env), c.block) << c.what;
}

TEST(RunProgram, StandardOutputAndErrorArriveInTheOrderWritten) {
  auto got = runHelper("printsleep", {"0", "one ", "two ", "three ", "four"});
  ASSERT_TRUE(got.end.has_value()) << got.end.error().text();
  EXPECT_EQ(got.end->by, endedBy::exit);
  EXPECT_EQ(got.end->exitCode, 0);
  EXPECT_EQ(got.output, "one two three four");
}

TEST(RunProgram, ReportsTheExitStatus) {
  auto got = runHelper("printbytes", {"5", "ab", "7"});
  ASSERT_TRUE(got.end.has_value());
  EXPECT_EQ(got.end->by, endedBy::exit);
  EXPECT_EQ(got.end->exitCode, 7);
  EXPECT_EQ(got.output, "ababa");
}

TEST(RunProgram, ArgumentsArriveUnchanged) {
  std::string report = scratchFile("args");
  std::vector<std::string> args = {report,         "plain",  "two words", "",        "say \"hi\"",
                                   "C:\\folder\\", "a\\\\b", "tab\there", "\xC3\xBC"};
  auto got = runHelper("args-to-file", args);
  ASSERT_TRUE(got.end.has_value());
  EXPECT_EQ(got.end->exitCode, 0);
  std::string text = readText(report);
  (void)removeFile(report);
  std::vector<std::string> seen;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\0', at);
    seen.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_FALSE(seen.empty());
  seen.erase(seen.begin());  // the program's current folder
  EXPECT_EQ(seen, std::vector<std::string>(args.begin() + 1, args.end()));
}

TEST(RunProgram, AStopBeforeTheStartStartsNothing) {
  std::string report = scratchFile("never");
  std::stop_source stop;
  stop.request_stop();
  auto got = runHelper("args-to-file", {report}, 60s, stop.get_token());
  ASSERT_TRUE(got.end.has_value());
  EXPECT_EQ(got.end->by, endedBy::stop);
  EXPECT_FALSE(exists(report));
}

TEST(RunProgram, AProgramThatCannotStartGivesTheReason) {
  std::string missing = helperProgram("no-such-helper");
  std::string output;
  auto end = runProgram({missing, {}, {}, steady_clock::now() + 60s, {}},
                        [&output](std::span<const std::byte>) { output = "called"; });
  ASSERT_FALSE(end.has_value());
  EXPECT_EQ(end.error().op, "start");
  EXPECT_EQ(end.error().path, missing);
  EXPECT_TRUE(end.error().notFound()) << end.error().text();
  EXPECT_EQ(output, "");
}

// The helper leaves a child behind that keeps the output open for 10 s after the program
// itself has ended; with a grace of 200 ms the wait gives up long before that.
TEST(RunProgram, AChildHoldingTheOutputDoesNotHoldUpTheWait) {
  auto began = steady_clock::now();
  auto got = runHelper("pipeholder", {"10"}, 60s, {}, 200ms);
  auto took = steady_clock::now() - began;
  ASSERT_TRUE(got.end.has_value());
  EXPECT_EQ(got.end->by, endedBy::exit);
  EXPECT_EQ(got.end->exitCode, 0);
  EXPECT_TRUE(startsWith(got.output, "parent")) << got.output;
  EXPECT_LT(took, 8s);
}

TEST(RunProgram, AStopEndsTheProgramAndKeepsWhatItWrote) {
  std::stop_source stop;
  std::string output;
  programRun what{
      helperProgram("printsleep"), {"60000", "early"}, {}, steady_clock::now() + 120s, stop.get_token()};
  auto began = steady_clock::now();
  auto end = runProgram(what, [&](std::span<const std::byte> piece) {
    output.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    stop.request_stop();  // once the program has shown that it runs
  });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->by, endedBy::stop);
  EXPECT_EQ(output, "early");
  EXPECT_LT(steady_clock::now() - began, 30s);
}

TEST(RunProgram, TheDeadlineEndsTheProgram) {
  struct testCase {
    std::string what;
    std::string helper;
    std::vector<std::string> args;
  };
  std::vector<testCase> cases = {
      {"a program that sleeps", "sleeper", {"60000"}},
      // Output that never pauses must not keep the clock from being looked at.
      {"a program that writes without pause", "printbytes", {std::to_string(1LL << 40)}},
  };
  for (const auto& c : cases) {
    auto began = steady_clock::now();
    auto got = runHelper(c.helper, c.args, 300ms);
    ASSERT_TRUE(got.end.has_value()) << c.what;
    EXPECT_EQ(got.end->by, endedBy::deadline) << c.what;
    EXPECT_LT(steady_clock::now() - began, 30s) << c.what;
  }
}

// The helper starts a copy of itself that sleeps for a minute and does not hold the output.
// However the program ends, nothing it started is left running on the machine.
TEST(RunProgram, NothingTheProgramStartedOutlivesTheRun) {
  struct testCase {
    std::string what;
    std::string mode;
    nanoseconds limit;
    bool stopOnOutput;
    endedBy by;
  };
  std::vector<testCase> cases = {
      {"past its deadline", "stay", 10s, false, endedBy::deadline},
      {"stopped", "stay", 120s, true, endedBy::stop},
      {"ended by itself", "exit", 120s, false, endedBy::exit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::stop_source stop;
    std::string output;
    programRun what{helperProgram("leavechild"),   {c.mode},         {},
                    steady_clock::now() + c.limit, stop.get_token(), 200ms};
    auto end = runProgram(what, [&](std::span<const std::byte> piece) {
      output.append(reinterpret_cast<const char*>(piece.data()), piece.size());
      if (c.stopOnOutput && output.find('\n') != std::string::npos) stop.request_stop();
    });
    ASSERT_TRUE(end.has_value()) << end.error().text();
    EXPECT_EQ(end->by, c.by);
    unsigned long pid = 0;
    ASSERT_EQ(std::sscanf(output.c_str(), "grandchild %lu", &pid), 1) << output;
    EXPECT_TRUE(endsSoon(pid, "leavechild")) << "process " << pid << " is still running";
  }
}

#ifndef _WIN32
// Exactly the environment given reaches the program, nothing of the test's own.
TEST(RunProgram, TheProgramSeesOnlyTheGivenEnvironment) {
  std::string output;
  programRun what{
      "/usr/bin/env", {}, {"PATHEXT=.COM;.EXE", "SystemRoot=C:\\Windows"}, steady_clock::now() + 60s, {}};
  auto end = runProgram(what, [&output](std::span<const std::byte> piece) {
    output.append(reinterpret_cast<const char*>(piece.data()), piece.size());
  });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(output, "PATHEXT=.COM;.EXE\nSystemRoot=C:\\Windows\n");
}
#endif

// A stop that lands at any moment of a program's life (before its start, while it starts,
// while its output is awaited, as it exits) ends the run in time. A lost wake-up shows only
// now and then, so the race is run many times. Under Wine a start takes about 0.2 s, so the
// suite runs fewer rounds there; QUILLMOR_STRESS_ROUNDS asks for more.
TEST(RunProgram, AStopRacingTheProgramAlwaysEndsTheRun) {
#ifdef _WIN32
  int rounds = 150;
  int latestStopMicros = 80000;
#else
  int rounds = 1000;
  int latestStopMicros = 20000;
#endif
  // Where a whole run takes longer than the usual latest stop (a busy machine, Wine, the
  // sanitizers), the stops must still land anywhere in a program's life, also after its
  // end; fewer rounds then keep the test within its time.
  auto began = steady_clock::now();
  ASSERT_TRUE(runHelper("sleeper", {"10"}).end);
  auto whole = duration_cast<microseconds>(steady_clock::now() - began).count();
  if (2 * whole > latestStopMicros) {
    latestStopMicros = static_cast<int>(2 * whole);
    rounds = std::clamp(static_cast<int>(60'000'000 / latestStopMicros), 30, rounds);
  }
  // A machine that slows down after the first run (other tests under Wine) ends the rounds
  // early rather than at the test's time limit, once both endings were seen.
  auto budget = duration_cast<nanoseconds>(60s);
  if (const char* asked = std::getenv("QUILLMOR_STRESS_ROUNDS")) {
    rounds = std::atoi(asked);
    budget = nanoseconds::max();
  }
  std::minstd_rand random(20261215);
  int stoppedRuns = 0, exitedRuns = 0;
  for (int i = 0; i < rounds; ++i) {
    if (steady_clock::now() - began > budget && stoppedRuns > 0 && exitedRuns > 0) break;
    std::stop_source stop;
    auto pause = microseconds(random() % latestStopMicros);
    std::jthread stopper([&stop, pause] {
      std::this_thread::sleep_for(pause);
      stop.request_stop();
    });
    auto began = steady_clock::now();
    outcome got = runHelper("sleeper", {"10"}, 60s, stop.get_token());
    ASSERT_LT(steady_clock::now() - began, 20s) << "round " << i;
    ASSERT_TRUE(got.end) << "round " << i << ": " << got.end.error().text();
    if (got.end->by == endedBy::stop) {
      ++stoppedRuns;
    } else {
      ASSERT_EQ(got.end->by, endedBy::exit) << "round " << i;
      ++exitedRuns;
    }
  }
  EXPECT_GT(stoppedRuns, 0);
  EXPECT_GT(exitedRuns, 0);
}
