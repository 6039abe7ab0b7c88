#include "kit/samples.h"

#include <gtest/gtest.h>

#include "kit/scratch.h"

// The real files are found from the project's root wherever it was cloned, and CI cannot pass
// the tests that read them by skipping them.
TEST(Samples, MissingSamplesFailWhereCIRuns) {
  scratchFolder there;
  const std::string missing = there.file("evtx-samples");
  struct {
    std::string folder;
    const char* ci;
    samplesVerdict verdict;
  } cases[] = {
      {there.path(), "true", samplesVerdict::read}, {there.path(), nullptr, samplesVerdict::read},
      {missing, "true", samplesVerdict::fail},      {missing, nullptr, samplesVerdict::skip},
      {missing, "", samplesVerdict::skip},          {missing, "false", samplesVerdict::skip},
  };
  for (const auto& c : cases)
    EXPECT_EQ(samplesThere(c.folder, c.ci), c.verdict) << c.folder << " CI=" << (c.ci ? c.ci : "(unset)");
  EXPECT_TRUE(endsWith(sharedFolder("evtx-samples"), "/../shared/evtx-samples"))
      << sharedFolder("evtx-samples");
}
