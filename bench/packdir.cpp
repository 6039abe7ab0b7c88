// Packs a folder into a package through the same bundle a collection run fills, so that
// whole runs can be set against other archivers (scripts/bench-compare):
//   packdir <folder> <out-folder> <file name>
// The password comes from QUILLMOR_PASSWORD. Files go in by name order, each under its path
// relative to the folder; links are passed over, as the collectors do.

#include <cinttypes>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>

#include "base/text.h"
#include "package/bundle.h"
#include "sys/file.h"
#include "win/paths.h"

namespace {

// A benchmark corpus may be larger than the collector's default limit; the limit's own
// cost is one comparison per piece either way.
constexpr int64_t noLimit = std::numeric_limits<int64_t>::max() / 2;

struct packCount {
  int files = 0;
  int failures = 0;
};

void packFolder(bundle& b, const std::string& folder, const std::string& prefix, packCount& count) {
  auto names = listFolder(folder);
  if (!names) {
    std::fprintf(stderr, "Error: %s\n", names.error().text().c_str());
    ++count.failures;
    return;
  }
  for (const auto& name : *names) {
    std::string path = joinPath(folder, name);
    std::string entry = prefix.empty() ? name : prefix + "/" + name;
    auto info = statPath(path);
    if (!info) {
      std::fprintf(stderr, "Error: %s\n", info.error().text().c_str());
      ++count.failures;
      continue;
    }
    if (info->link) continue;
    if (info->directory) {
      packFolder(b, path, entry, count);
      continue;
    }
    if (!info->regular) continue;
    auto file = osFile::openRead(path);
    if (!file) {
      std::fprintf(stderr, "Error: %s\n", file.error().text().c_str());
      ++count.failures;
      continue;
    }
    auto added = b.add(entry, path, info->modified, {}, std::make_shared<osFile>(std::move(*file)));
    if (!added) {
      std::fprintf(stderr, "Error: %s: %s\n", entry.c_str(), added.error().text().c_str());
      ++count.failures;
      continue;
    }
    ++count.files;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: packdir <folder> <out-folder> <file name>\n");
    return 2;
  }
  std::string password = envVar("QUILLMOR_PASSWORD");
  if (password.empty()) {
    std::fprintf(stderr, "Error: QUILLMOR_PASSWORD is not set\n");
    return 2;
  }
  auto b = openBundle(argv[2], argv[3], password, noLimit);
  if (!b) {
    std::fprintf(stderr, "Error: %s\n", b.error().text().c_str());
    return 2;
  }
  packCount count;
  packFolder(**b, argv[1], "", count);
  int64_t stored = (*b)->total();
  auto closed =
      (*b)->close("packed by packdir, a benchmark of quillmor-collect; open it with quillmor-collect open");
  if (!closed) {
    std::fprintf(stderr, "Error: %s\n", closed.error().text().c_str());
    return 2;
  }
  std::printf("%s\n%d files, %" PRId64 " bytes in, package %" PRId64 " bytes, SHA-256 %s\n",
              (*b)->finalPath().c_str(), count.files, stored, closed->size, closed->sha256.c_str());
  return count.failures == 0 ? 0 : 2;
}
