#pragma once

#include <optional>
#include <vector>

#include "engine/options.h"
#include "engine/step.h"

// One collection run, from the banner to the summary; returns the exit status. The jobs
// are those of the plan unless a test gives its own.
int collect(options o, std::optional<std::vector<job>> jobs = std::nullopt);
