#pragma once
// Files from real Windows machines in the folder beside the project's root (../shared), read
// where they lie and never copied into the project.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

// A folder of ../shared; under Wine the Linux root is drive Z:.
std::string sharedFolder(const std::string& name);

// What a test does about a folder of samples: use it, or, when it is missing, skip on a
// developer's machine and fail where CI runs (the CI variable "true"), so that CI never passes
// without having read them.
enum class samplesVerdict { read, skip, fail };
inline samplesVerdict samplesThere(const std::string& folder, const char* ci) {
  if (std::filesystem::is_directory(folder)) return samplesVerdict::read;
  return ci && std::string_view(ci) == "true" ? samplesVerdict::fail : samplesVerdict::skip;
}

#define REQUIRE_SAMPLES(folder)                                                                  \
  switch (samplesThere(folder, std::getenv("CI"))) {                                             \
    case samplesVerdict::read:                                                                   \
      break;                                                                                     \
    case samplesVerdict::fail:                                                                   \
      FAIL() << (folder) << " is missing: CI runs the tests against real event log files";       \
    case samplesVerdict::skip:                                                                   \
      GTEST_SKIP() << (folder) << " is missing: the tests against real event log files need it"; \
  }
