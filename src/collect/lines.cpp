#include "collect/lines.h"

#include <chrono>

void boundedLines::write(step& s, const char* name) {
  if (left_ > 0)
    s.warn("%s: %zu records left out past %zu MiB of records (deflated in memory)", name, left_,
           largest_ >> 20);
  if (count_ == 0) return;
  status written = s.r.b ? status{} : fail("no package is open");
  if (written) {
    auto reader = std::move(text_).reader();
    written = reader ? s.r.b->add(name, "", std::chrono::system_clock::now(), s.token(), std::move(*reader))
                     : std::unexpected(reader.error());
  }
  if (!written) s.warn("%s: %s", name, written.error().text().c_str());
}
