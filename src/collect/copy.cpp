#include "collect/copy.h"

#include <memory>

#include "base/plain.h"
#include "collect/fileslice.h"
#include "engine/run.h"
#include "engine/step.h"
#include "package/bundle.h"
#include "win/paths.h"

namespace {

constexpr int64_t bytesPerMB = 1 << 20;

long long inMB(int64_t bytes) { return static_cast<long long>(bytes / bytesPerMB); }

void noteFailure(step& s, const std::string& path, const error& e) {
  s.warn("%s: %s", path.c_str(), plain(e).c_str());
}

// relative keeps the system's separators; the package's name cleaning makes them "/".
int walk(step& s, const std::string& folder, const std::string& relative, std::string_view packageFolder,
         int64_t keep, int depth, const treeFilter& filter) {
  auto names = listFolder(longPath(folder));
  if (!names) {
    if (!names.error().notFound()) noteFailure(s, folder, names.error());
    return 0;
  }
  int copied = 0;
  for (const std::string& name : *names) {
    if (s.over()) break;
    std::string path = joinPath(folder, name);
    std::string inside = relative.empty() ? name : joinPath(relative, name);
    auto info = statPath(longPath(path));
    if (!info) continue;
    if (info->directory) {
      if (depth > 0) copied += walk(s, path, inside, packageFolder, keep, depth - 1, filter);
      continue;
    }
    if (!info->regular) continue;
    if (filter && !filter(path, *info)) continue;
    if (file(s, path, std::string(packageFolder) + "/" + inside, keep)) ++copied;
  }
  return copied;
}

}  // namespace

bool file(step& s, const std::string& path, std::string_view name, int64_t keep) {
  auto opened = openRegular(path);
  if (!opened) {
    if (!opened.error().notFound()) noteFailure(s, path, opened.error());
    return false;
  }
  std::shared_ptr<bundle> package = s.r.b;
  if (!package) {
    noteFailure(s, path, fail("no package is open").error());
    return false;
  }
  int64_t size = opened->info.size;
  int64_t bound = size + copyGrowth;
  if (keep > 0 && keep < size) {
    if (auto moved = opened->file.seek(size - keep); !moved) {
      noteFailure(s, path, moved.error());
      return false;
    }
    s.warn("%s is %lld MB, only its last %lld MB were kept", path.c_str(), inMB(size), inMB(keep));
    bound = keep;
  }
  auto reader = std::make_shared<fileSlice>(std::move(opened->file), bound);
  auto added = package->add(name, path, opened->info.modified, s.token(), std::move(reader));
  if (!added) {
    noteFailure(s, path, added.error());
    return false;
  }
  return true;
}

int tree(step& s, const std::string& folder, std::string_view packageFolder, int64_t keep, int depth,
         const treeFilter& filter) {
  return walk(s, folder, "", packageFolder, keep, depth, filter);
}
