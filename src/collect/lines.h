#pragma once
// Records of a step written into the package as JSON Lines.

#include <string_view>
#include <vector>

#include "base/error.h"
#include "engine/run.h"
#include "engine/step.h"
#include "package/bundle.h"

// One compact JSON object per record; a file that could not be written is a trouble note
// of the step, never lost without a word.
template <class record>
void writeLines(step& s, std::string_view name, const std::vector<record>& records) {
  status written = s.r.b ? s.r.b->lines(name, records) : fail("no package is open");
  if (!written)
    s.warn("%.*s: %s", static_cast<int>(name.size()), name.data(), written.error().text().c_str());
}
