#pragma once
// Records of a step written into the package as JSON Lines.

#include <cstddef>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "engine/run.h"
#include "engine/step.h"
#include "package/bundle.h"
#include "package/deflatedtext.h"
#include "package/jsonout.h"

// One compact JSON object per record; a file that could not be written is a trouble note
// of the step, never lost without a word.
template <class record>
void writeLines(step& s, std::string_view name, const std::vector<record>& records) {
  status written = s.r.b ? s.r.b->lines(name, records) : fail("no package is open");
  if (!written)
    s.warn("%.*s: %s", static_cast<int>(name.size()), name.data(), written.error().text().c_str());
}

// JSON Lines for records that come one at a time, more than memory should hold as records:
// kept deflated until written, up to `largest` deflated bytes, past which records are
// counted and left out with a note.
class boundedLines {
 public:
  explicit boundedLines(size_t largest) : largest_(largest), text_(largest) {}

  template <class record>
  void add(const record& r) {
    if (text_.append(jsonLine(nlohmann::ordered_json(r))))
      ++count_;
    else
      ++left_;
  }
  // Once, when every record is in.
  void write(step& s, const char* name);
  size_t count() const { return count_; }

 private:
  size_t largest_;
  deflatedText text_;
  size_t count_ = 0, left_ = 0;
};
