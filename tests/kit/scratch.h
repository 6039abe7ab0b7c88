#pragma once
// A fresh folder under the system's temporary folder for one test, removed with its
// contents at the end, and whole-file reads through the program's own file seam.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/text.h"
#include "sys/file.h"

class scratchFolder {
 public:
  scratchFolder() {
    static std::atomic<int> counter{0};
    static const unsigned process = std::random_device{}();
    path_ =
        (std::filesystem::temp_directory_path() / strf("quillmor-package-test-%08x-%d", process, counter++))
            .string();
    EXPECT_TRUE(makeFolder(path_).has_value()) << path_;
  }
  ~scratchFolder() { (void)removeTree(path_); }
  scratchFolder(const scratchFolder&) = delete;
  scratchFolder& operator=(const scratchFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return joinPath(path_, name); }

 private:
  std::string path_;
};

inline std::vector<std::byte> readWhole(const std::string& path) {
  std::vector<std::byte> all;
  auto f = osFile::openRead(path);
  EXPECT_TRUE(f.has_value()) << path;
  if (!f) return all;
  std::vector<std::byte> buf(1 << 16);
  for (;;) {
    auto got = f->read(buf);
    all.insert(all.end(), buf.begin(), buf.begin() + static_cast<ptrdiff_t>(got.n));
    if (got.err) {
      EXPECT_TRUE(atEnd(got.err)) << got.err->text();
      return all;
    }
  }
}

inline std::vector<std::byte> fromHex(std::string_view hex) {
  std::vector<std::byte> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<std::byte>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}
