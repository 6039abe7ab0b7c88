#include "collectors/activity/deletedrules.h"

#include <algorithm>
#include <string_view>

#include "base/text.h"
#include "collectors/activity/timewindow.h"

std::vector<std::string> deletedLines(const std::vector<deletedFile>& files, const std::string& since) {
  std::vector<const deletedFile*> recent;
  for (const deletedFile& f : files)
    if (inWindow(f.Deleted, since)) recent.push_back(&f);
  std::stable_sort(recent.begin(), recent.end(),
                   [](const deletedFile* a, const deletedFile* b) { return a->Deleted > b->Deleted; });
  std::vector<std::string> lines;
  for (size_t i = 0; i < recent.size() && i < deletedLinesMax; ++i) {
    const deletedFile& f = *recent[i];
    lines.push_back(strf("%s %s, %llu bytes, recycle bin of %s", f.Deleted.c_str(), f.Path.c_str(),
                         static_cast<unsigned long long>(f.Size),
                         f.UserSid.empty() ? "?" : f.UserSid.c_str()));
  }
  if (recent.size() > deletedLinesMax) lines.push_back(strf("and %zu more", recent.size() - deletedLinesMax));
  return lines;
}
