#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/source.h"

class step;

constexpr int64_t sampleLargest = 50LL << 20;  // one sample
constexpr int64_t sampleBudget = 300LL << 20;  // all samples of the run together

// Copies a suspicious file once per run into "samples/" as name + ".sample", so that it
// cannot be started by a double-click after unpacking. A path is considered once, copied
// or not; a file that is not regular, too large or beyond the run's budget is noted.
// Nothing happens under -no-samples.
void sample(step& s, const std::string& path, std::string_view name);

// The same for data that is no file of its own (a second stream read from the volume):
// `key` names it once per run, `source` names it in the manifest and the notes, and `size`
// counts against the budget.
void sampleData(step& s, const std::string& key, std::shared_ptr<source> data, int64_t size,
                const std::string& sourceName, std::string_view name);
