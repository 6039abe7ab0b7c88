#pragma once
// A folder of one test's own at the top of drive C:, standing for a machine's disk. Not
// under the temporary folder, whose path would class every planted file as temporary.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kit/plant.h"
#include "kit/scratch.h"
#include "sys/file.h"

class plantedDisk {
 public:
  plantedDisk() : path_("C:\\quillmor-disk-" + plantName()) {
    EXPECT_TRUE(makeFolders(path_).has_value()) << path_;
  }
  ~plantedDisk() { (void)removeTree(path_); }
  plantedDisk(const plantedDisk&) = delete;
  plantedDisk& operator=(const plantedDisk&) = delete;

  const std::string& path() const { return path_; }

  // The path of name on the disk; "/" in name makes subfolders.
  std::string at(std::string_view name) const {
    std::string relative(name);
    std::replace(relative.begin(), relative.end(), '/', '\\');
    return joinPath(path_, relative);
  }

  std::string put(std::string_view name, std::string_view data, std::optional<fileTime> modified = {}) const {
    std::string path = at(name);
    EXPECT_TRUE(makeFolders(path.substr(0, path.find_last_of('\\'))).has_value()) << path;
    (void)removeFile(path);
    auto f = osFile::createNew(path);
    EXPECT_TRUE(f.has_value()) << path;
    if (!f) return path;
    EXPECT_TRUE(f->writeAll(std::as_bytes(std::span(data))).has_value()) << path;
    if (modified) {
      EXPECT_TRUE(f->setTimes(*modified).has_value()) << path;
    }
    return path;
  }

  // A file of `size` bytes that costs almost no disk: `head`, then zeros.
  std::string putSparse(std::string_view name, int64_t size, std::string_view head, fileTime modified) const {
    std::string path = at(name);
    EXPECT_TRUE(makeFolders(path.substr(0, path.find_last_of('\\'))).has_value()) << path;
    auto f = osFile::createNew(path);
    EXPECT_TRUE(f.has_value()) << path;
    if (!f) return path;
    EXPECT_TRUE(f->writeAt(size - 1, std::as_bytes(std::span("", 1))).has_value()) << path;
    EXPECT_TRUE(f->writeAt(0, std::as_bytes(std::span(head))).has_value()) << path;
    EXPECT_TRUE(f->setTimes(modified).has_value()) << path;
    return path;
  }

  std::string folder(std::string_view name) const {
    std::string path = at(name);
    EXPECT_TRUE(makeFolders(path).has_value()) << path;
    return path;
  }

 private:
  std::string path_;
};
