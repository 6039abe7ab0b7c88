#include <cstdlib>

#include "kit/ntfsimages.h"
#include "kit/testpaths.h"

std::string ntfsImages() {
  static const std::string folder = [] {
    std::string tests = QUILLMOR_TESTS_FOLDER;
    std::string out = tests + "/../build/ntfs-images";
    EXPECT_EQ(std::system(("bash " + tests + "/access/make-images.sh " + out).c_str()), 0);
    return out;
  }();
  return folder;
}
