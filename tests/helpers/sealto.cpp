// Encrypts any file as the one entry of a package, so that a test can hand a reader an
// inner archive of its own making (a hostile one, say) inside a genuine outer layer.
// Password from QUILLMOR_PASSWORD; the optional third argument is the archive comment.
#include <cstdio>
#include <vector>

#include "package/sealed.h"
#include "win/paths.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fputs("usage: sealto <inner file> <package> [comment]\n", stderr);
    return 2;
  }
  auto in = osFile::openRead(argv[1]);
  auto out = osFile::createNew(argv[2]);
  if (!in || !out) {
    std::fputs("cannot open the inner file or create the package\n", stderr);
    return 2;
  }
  auto stream = newSealed(*out, envVar("QUILLMOR_PASSWORD"));
  if (!stream) {
    std::fprintf(stderr, "Error: %s\n", stream.error().text().c_str());
    return 2;
  }
  std::vector<std::byte> buf(64 * 1024);
  for (;;) {
    auto got = in->read(buf);
    if (got.n > 0) {
      if (auto done = stream->Write(std::span(buf).first(got.n)); !done) {
        std::fprintf(stderr, "Error: %s\n", done.error().text().c_str());
        return 2;
      }
    }
    if (atEnd(got.err)) break;
    if (got.err) {
      std::fprintf(stderr, "Error: %s\n", got.err->text().c_str());
      return 2;
    }
    if (got.n == 0) break;
  }
  if (auto done = stream->Close(argc == 4 ? argv[3] : ""); !done) {
    std::fprintf(stderr, "Error: %s\n", done.error().text().c_str());
    return 2;
  }
  return 0;
}
