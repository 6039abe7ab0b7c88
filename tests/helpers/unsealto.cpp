// Writes the decrypted inner archive of a package to a file, so that a test can compare
// what our reader gives with what 7-Zip gives. Password from QUILLMOR_PASSWORD.
#include <cstdio>

#include "package/unseal.h"
#include "win/paths.h"

namespace {
class fileSink : public sink {
 public:
  explicit fileSink(osFile& f) : f_(f) {}
  status write(std::span<const std::byte> data) override { return f_.writeAll(data); }

 private:
  osFile& f_;
};
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: unsealto <package> <output>\n", stderr);
    return 2;
  }
  auto package = osFile::openRead(argv[1]);
  auto out = osFile::createNew(argv[2]);
  if (!package || !out) {
    std::fputs("cannot open the package or create the output\n", stderr);
    return 2;
  }
  fileSink sink(*out);
  if (auto done = unseal(*package, envVar("QUILLMOR_PASSWORD"), sink); !done) {
    std::fprintf(stderr, "Error: %s\n", done.error().text().c_str());
    return 2;
  }
  return 0;
}
