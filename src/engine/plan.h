#pragma once
// Which jobs a run does, and when the options leave one out or add it.

#include <span>
#include <vector>

#include "engine/options.h"
#include "engine/step.h"

enum class planned { always, unlessQuick, withFull };

struct planEntry {
  job j;
  planned when;
};

// The jobs of the table that these options keep, in table order.
std::vector<job> jobsFor(std::span<const planEntry> table, const options& o);
