#pragma once
// A folder of our own under the temporary folder, removed at the end of the program.

#include <filesystem>
#include <random>
#include <string>

#include "base/text.h"
#include "sys/file.h"

inline const std::string& workFolder() {
  static struct folder {
    std::string path;
    folder() {
      path = (std::filesystem::temp_directory_path() / strf("quillmor-bench-%u", std::random_device{}()))
                 .string();
      (void)makeFolder(path);
    }
    ~folder() { (void)removeTree(path); }
  } made;
  return made.path;
}
