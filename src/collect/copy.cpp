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

// Copies what is already open: the decision to copy was made on this very handle.
bool copyOpened(step& s, const std::string& path, std::string_view name, int64_t keep, openedFile opened) {
  std::shared_ptr<bundle> package = s.r.b;
  if (!package) {
    noteFailure(s, path, fail("no package is open").error());
    return false;
  }
  int64_t size = opened.info.size;
  int64_t bound = size + copyGrowth;
  if (keep > 0 && keep < size) {
    if (auto moved = opened.file.seek(size - keep); !moved) {
      noteFailure(s, path, moved.error());
      return false;
    }
    s.warn("%s is %lld MB, only its last %lld MB were kept", path.c_str(), inMB(size), inMB(keep));
    bound = keep;
  }
  auto reader = std::make_shared<fileSlice>(std::move(opened.file), bound);
  auto added = package->add(name, path, opened.info.modified, s.token(), std::move(reader));
  if (!added) {
    noteFailure(s, path, added.error());
    return false;
  }
  return true;
}

// What is not there is passed over; any other failure to open it is a note.
bool copyFound(step& s, const std::string& path, result<openedFile> opened, std::string_view name,
               int64_t keep) {
  if (!opened) {
    if (!opened.error().notFound()) noteFailure(s, path, opened.error());
    return false;
  }
  return copyOpened(s, path, name, keep, std::move(*opened));
}

// `folder` is reached by its exact form, each entry by the exact name its listing gave, so
// a name whose UTF-8 text differs from it (a lone surrogate) or that the usual path rules
// would change (a trailing dot or blank) is still copied. `relative` keeps the system's
// separators; the package's name cleaning makes them "/".
int walk(step& s, const sysPath& folder, const std::string& relative, std::string_view packageFolder,
         int64_t keep, int depth, const treeFilter& filter) {
  auto listing = readFolder(folder);
  if (!listing) {
    if (!listing.error().notFound()) noteFailure(s, folder.text, listing.error());
    return 0;
  }
  int copied = 0;
  for (const folderEntry& entry : listing->entries) {
    if (s.over()) break;
    sysPath path = entryPath(folder, entry);
    if (entry.infoError) {
      if (!entry.infoError->notFound()) noteFailure(s, path.text, *entry.infoError);
      continue;
    }
    std::string inside = relative.empty() ? entry.name : joinPath(relative, entry.name);
    if (entry.info.directory) {
      if (depth > 0) copied += walk(s, path, inside, packageFolder, keep, depth - 1, filter);
      continue;
    }
    // Links, junctions and devices are passed over. What the listing said is checked again
    // on the opened file.
    if (!entry.info.regular) continue;
    if (filter && !filter(path.text, entry.info)) continue;
    if (file(s, path, std::string(packageFolder) + "/" + inside, keep)) ++copied;
  }
  if (listing->brokeOff) noteFailure(s, folder.text, *listing->brokeOff);
  return copied;
}

}  // namespace

bool file(step& s, const std::string& path, std::string_view name, int64_t keep) {
  return copyFound(s, path, openRegular(path), name, keep);
}

bool file(step& s, const sysPath& path, std::string_view name, int64_t keep) {
  return copyFound(s, path.text, openRegular(path), name, keep);
}

sysPath listedFolder(const std::string& folder) {
  return {folder, toNative(literalPath(absolutePath(folder)))};
}

sysPath entryPath(const sysPath& folder, const folderEntry& entry) {
  return {joinPath(folder.text, entry.name), joinNative(folder.native, entry.exact)};
}

int tree(step& s, const std::string& folder, std::string_view packageFolder, int64_t keep, int depth,
         const treeFilter& filter) {
  return walk(s, listedFolder(folder), "", packageFolder, keep, depth, filter);
}
