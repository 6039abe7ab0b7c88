// cmd and save through findProgram: our helper programs are copied into the Wine prefix's
// system folder, where the system programs are looked for.
#include <gtest/gtest.h>

#include <thread>

#include "collect/cmd.h"
#include "collect/primitives.h"
#include "helpers/helperprogram.h"

using namespace std::chrono;

TEST(SaveWindows, FindsTheProgramAndStoresItsOutput) {
  systemCopy tool("printsleep");
  ASSERT_TRUE(tool.copied());
  collection run;
  EXPECT_EQ(save(*run.s, "network/tool.txt", 60s, tool.name(), {"0", "out ", "err"}), "out err");
  EXPECT_TRUE(run.notes().empty());
  std::string entry = run.packaged()["network/tool.txt"];
  std::string header = "# " + tool.name() + " 0 out  err\n# ";
  EXPECT_TRUE(entry.starts_with(header)) << entry;
  EXPECT_TRUE(entry.ends_with("Z\nout err")) << entry;
}

TEST(SaveWindows, APastLimitIsNamedAfterTheProgramAsCalled) {
  systemCopy tool("sleeper");
  ASSERT_TRUE(tool.copied());
  collection run;
  auto got = cmd(*run.s, 300ms, tool.name(), {"60000"});
  ASSERT_TRUE(got.err.has_value());
  EXPECT_EQ(got.err->text(), tool.name() + " did not finish in 300ms");
}

// The step's own stop and the run's stop both end a program that is waited for.
TEST(SaveWindows, AStopOfTheStepOrTheRunEndsTheProgram) {
  systemCopy tool("sleeper");
  ASSERT_TRUE(tool.copied());
  for (bool wholeRun : {false, true}) {
    collection run;
    std::jthread stopper([&run, wholeRun] {
      std::this_thread::sleep_for(200ms);
      if (wholeRun)
        run.r->closeStopAll();
      else
        run.s->stop.request_stop();
    });
    auto began = steady_clock::now();
    auto got = cmd(*run.s, 120s, tool.name(), {"60000"});
    EXPECT_LT(steady_clock::now() - began, 30s) << wholeRun;
    ASSERT_TRUE(got.err.has_value()) << wholeRun;
    EXPECT_EQ(got.err->text(), "stopped") << wholeRun;
  }
}
