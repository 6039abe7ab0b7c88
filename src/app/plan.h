#pragma once

#include <vector>

#include "engine/options.h"
#include "engine/step.h"

// The jobs of a collection run for these options, in the order they run.
std::vector<job> plannedJobs(const options& o);
