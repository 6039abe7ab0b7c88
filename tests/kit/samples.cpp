#include "kit/samples.h"

#include "kit/testpaths.h"

std::string sharedFolder(const std::string& name) {
#ifdef _WIN32
  return std::string("Z:") + QUILLMOR_SHARED_FOLDER + "/" + name;
#else
  return std::string(QUILLMOR_SHARED_FOLDER) + "/" + name;
#endif
}
