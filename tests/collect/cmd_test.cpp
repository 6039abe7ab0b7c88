#include "collect/cmd.h"

#include <gtest/gtest.h>

#include <thread>

#include "helpers/helperprogram.h"

using namespace std::chrono;

namespace {
std::string text(const std::vector<std::byte>& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}
}  // namespace

TEST(RunCaptured, KeepsTheFirst64MiBAndTheProgramRunsToItsEnd) {
  auto got = runCaptured(helperProgram("printbytes"), {std::to_string(100 << 20), "0123456789"}, 120s, {});
  // A program whose output were cut off would fail on its next write and exit with 1.
  EXPECT_FALSE(got.err.has_value()) << got.err->text();
  ASSERT_EQ(got.output.size(), cmdKeep);
  // The pattern goes on without a break, so byte i is digit i % 10.
  for (size_t i = cmdKeep - 10; i < cmdKeep; ++i) EXPECT_EQ(char(got.output[i]), char('0' + i % 10)) << i;
}

TEST(RunCaptured, ErrorsSayHowTheProgramEnded) {
  struct testCase {
    std::string what;
    std::string helper;
    std::vector<std::string> args;
    nanoseconds limit;
    std::string name;
    std::string output;
    std::string err;  // empty: none
  };
  std::vector<testCase> cases = {
      {"success", "printbytes", {"3", "ab"}, 60s, "printbytes", "aba", ""},
      {"exit status", "printbytes", {"3", "ab", "7"}, 60s, "printbytes", "aba", "exit status 7"},
      {"failure without output", "printbytes", {"0", "x", "1"}, 60s, "printbytes", "", "exit status 1"},
      // Long enough for a program to start and write under Wine on a busy machine.
      {"past its limit",
       "printsleep",
       {"60000", "so far"},
       3s,
       "slowprog",
       "so far",
       "slowprog did not finish in 3s"},
  };
  for (const auto& c : cases) {
    auto got = runCaptured(helperProgram(c.helper), c.args, c.limit, {}, c.name);
    EXPECT_EQ(text(got.output), c.output) << c.what;
    EXPECT_EQ(got.err ? got.err->text() : "", c.err) << c.what;
  }
}

TEST(RunCaptured, AStopWhileWaitingEndsTheProgram) {
  std::stop_source stop;
  std::jthread stopper([&stop] {
    std::this_thread::sleep_for(100ms);
    stop.request_stop();
  });
  auto began = steady_clock::now();
  auto got = runCaptured(helperProgram("sleeper"), {"60000"}, 120s, stop.get_token());
  EXPECT_LT(steady_clock::now() - began, 30s);
  ASSERT_TRUE(got.err.has_value());
  EXPECT_EQ(got.err->text(), "stopped");
}

TEST(RunCaptured, AProgramThatDoesNotStartGivesTheReason) {
  auto got = runCaptured(helperProgram("no-such-helper"), {}, 60s, {});
  ASSERT_TRUE(got.err.has_value());
  EXPECT_EQ(got.err->op, "start");
  EXPECT_TRUE(got.output.empty());
}
