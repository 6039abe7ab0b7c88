#pragma once
// A file in the temporary folder that a test writes through a FILE* and reads back;
// removed when the test is done. tmpfile() is no use here: the Windows C runtime puts
// it in the root of the drive, where a normal user may not write.

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "base/text.h"

class tempFile {
 public:
  tempFile() {
    static std::atomic<int> counter{0};
    static const unsigned process = std::random_device{}();
    path_ = std::filesystem::temp_directory_path() / strf("quillmor-app-test-%08x-%d", process, counter++);
    f_ = std::fopen(path_.string().c_str(), "w+b");
  }
  explicit tempFile(const std::string& contents) : tempFile() {
    std::fwrite(contents.data(), 1, contents.size(), f_);
    std::rewind(f_);
  }
  ~tempFile() {
    if (f_) std::fclose(f_);
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  tempFile(const tempFile&) = delete;
  tempFile& operator=(const tempFile&) = delete;

  std::FILE* get() const { return f_; }

  // Everything written so far.
  std::string contents() const {
    std::fflush(f_);
    long at = std::ftell(f_);
    std::rewind(f_);
    std::string text;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f_)) > 0;) text.append(buf, n);
    std::fseek(f_, at, SEEK_SET);
    return text;
  }

  // What a reader has not consumed yet.
  std::string rest() const {
    std::string text;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f_)) > 0;) text.append(buf, n);
    return text;
  }

 private:
  std::filesystem::path path_;
  std::FILE* f_ = nullptr;
};
