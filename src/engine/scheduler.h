#pragma once
// Runs the plan's steps one after the other, each under its time limit.

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/step.h"

struct run;

struct schedulerSettings {
  // How long a step may take to end after it was told to stop before it is left behind.
  std::chrono::nanoseconds grace = std::chrono::seconds(20);
  FILE* out = stdout;  // the progress lines
};

// Records one stepResult per job in r->steps. A step that does not end within its limit
// and the grace keeps running in the background; it owns a share of the run. When the last
// step has ended the run's record lists are closed, so the reports read lists that stay.
void runSteps(const std::shared_ptr<run>& r, const std::vector<job>& jobs,
              const schedulerSettings& settings = {});
