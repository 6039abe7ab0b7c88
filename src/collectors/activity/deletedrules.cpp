#include "collectors/activity/deletedrules.h"

#include <algorithm>
#include <string_view>

#include "base/text.h"

namespace {

// The date and time to the second: the deletion carries seven digits of fraction and `since`
// none, and "…:00.5Z" sorts before "…:00Z" as text though it is later.
constexpr size_t toTheSecond = 19;

std::string_view seconds(std::string_view stamp) { return stamp.substr(0, toTheSecond); }

}  // namespace

std::vector<std::string> deletedLines(const std::vector<deletedFile>& files, const std::string& since) {
  std::vector<const deletedFile*> inWindow;
  for (const deletedFile& f : files)
    if (!f.Deleted.empty() && seconds(f.Deleted) >= seconds(since)) inWindow.push_back(&f);
  std::stable_sort(inWindow.begin(), inWindow.end(),
                   [](const deletedFile* a, const deletedFile* b) { return a->Deleted > b->Deleted; });
  std::vector<std::string> lines;
  for (size_t i = 0; i < inWindow.size() && i < deletedLinesMax; ++i) {
    const deletedFile& f = *inWindow[i];
    lines.push_back(strf("%s %s, %llu bytes, recycle bin of %s", f.Deleted.c_str(), f.Path.c_str(),
                         static_cast<unsigned long long>(f.Size),
                         f.UserSid.empty() ? "?" : f.UserSid.c_str()));
  }
  if (inWindow.size() > deletedLinesMax)
    lines.push_back(strf("and %zu more", inWindow.size() - deletedLinesMax));
  return lines;
}
