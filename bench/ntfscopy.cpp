// Not a benchmark of its own: copies one stream of an NTFS image (an entry number, as icat
// takes it) through our reader into a file, the way the collection copies the file table and
// the hives, and prints the bytes and the seconds, for bench/ntfslibs.sh beside icat.
//
// usage: ntfscopy <image> <entry> <output>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "access/ntfs.h"
#include "sys/file.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: ntfscopy <image> <entry> <output>\n", stderr);
    return 2;
  }
  auto began = std::chrono::steady_clock::now();
  auto disk = openFileAccess(argv[1]);
  if (!disk) return std::fprintf(stderr, "%s\n", disk.error().text().c_str()), 2;
  auto volume = ntfsVolume::open(std::shared_ptr<randomAccess>(std::move(*disk)));
  if (!volume) return std::fprintf(stderr, "%s\n", volume.error().text().c_str()), 2;
  auto data = (*volume)->data(std::stoull(argv[2]));
  if (!data) return std::fprintf(stderr, "%s\n", data.error().text().c_str()), 2;
  auto out = osFile::createNew(argv[3]);
  if (!out) return std::fprintf(stderr, "%s\n", out.error().text().c_str()), 2;
  // The piece the collection's copy reads with.
  std::vector<std::byte> buf(1 << 20);
  uint64_t total = 0;
  for (;;) {
    readResult r = (*data)->read(buf);
    if (r.n > 0 && !out->writeAll(std::span(buf).first(r.n))) return 2;
    total += r.n;
    if (r.err) {
      if (atEnd(r.err)) break;
      return std::fprintf(stderr, "%s\n", r.err->text().c_str()), 2;
    }
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  std::printf("our copy of %s: %llu bytes in %.2f s\n", argv[2], static_cast<unsigned long long>(total),
              seconds);
  return 0;
}
