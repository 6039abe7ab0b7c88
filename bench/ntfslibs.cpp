// The two NTFS libraries Debian offers, side by side on one image: how fast each walks
// the file table and copies one file. Built and run by bench/ntfslibs.sh, outside the
// project's build, because only one of the two is linked into the program.
//
//   ntfslibs IMAGE walk-tsk|walk-fsntfs
//   ntfslibs IMAGE copy-tsk|copy-fsntfs ENTRY OUT
#include <libfsntfs.h>
#include <tsk/libtsk.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

int walkTsk(const char* image) {
  auto start = std::chrono::steady_clock::now();
  TSK_IMG_INFO* img = tsk_img_open_utf8_sing(image, TSK_IMG_TYPE_RAW, 512);
  if (!img) return std::fprintf(stderr, "tsk: %s\n", tsk_error_get()), 1;
  TSK_FS_INFO* fs = tsk_fs_open_img(img, 0, TSK_FS_TYPE_NTFS);
  if (!fs) return std::fprintf(stderr, "tsk: %s\n", tsk_error_get()), 1;
  long entries = 0, named = 0, broken = 0;
  for (TSK_INUM_T inum = fs->first_inum; inum <= fs->last_inum; inum++) {
    TSK_FS_FILE* f = tsk_fs_file_open_meta(fs, nullptr, inum);
    if (!f) {
      broken++;
      tsk_error_reset();
      continue;
    }
    entries++;
    if (f->meta && f->meta->name2) named++;
    tsk_fs_file_close(f);
  }
  double s = seconds(start);
  std::printf("tsk walk: %ld entries (%ld named, %ld refused) in %.2f s: %.0f entries/s\n", entries, named,
              broken, s, entries / s);
  tsk_fs_close(fs);
  tsk_img_close(img);
  return 0;
}

int walkFsntfs(const char* image) {
  auto start = std::chrono::steady_clock::now();
  libfsntfs_volume_t* vol = nullptr;
  libfsntfs_error_t* err = nullptr;
  if (libfsntfs_volume_initialize(&vol, &err) != 1 ||
      libfsntfs_volume_open(vol, image, LIBFSNTFS_OPEN_READ, &err) != 1) {
    libfsntfs_error_fprint(err, stderr);
    return 1;
  }
  uint64_t count = 0;
  if (libfsntfs_volume_get_number_of_file_entries(vol, &count, &err) != 1) return 1;
  long entries = 0, named = 0, broken = 0;
  for (uint64_t i = 0; i < count; i++) {
    libfsntfs_file_entry_t* e = nullptr;
    if (libfsntfs_volume_get_file_entry_by_index(vol, i, &e, &err) != 1) {
      broken++;
      libfsntfs_error_free(&err);
      continue;
    }
    entries++;
    size_t size = 0;
    if (libfsntfs_file_entry_get_utf8_name_size(e, &size, &err) == 1 && size > 0) named++;
    if (err) libfsntfs_error_free(&err);
    libfsntfs_file_entry_free(&e, nullptr);
  }
  double s = seconds(start);
  std::printf("fsntfs walk: %ld entries (%ld named, %ld refused) in %.2f s: %.0f entries/s\n", entries, named,
              broken, s, entries / s);
  libfsntfs_volume_free(&vol, nullptr);
  return 0;
}

int copyTsk(const char* image, long entry, const char* out) {
  auto start = std::chrono::steady_clock::now();
  TSK_IMG_INFO* img = tsk_img_open_utf8_sing(image, TSK_IMG_TYPE_RAW, 512);
  TSK_FS_INFO* fs = img ? tsk_fs_open_img(img, 0, TSK_FS_TYPE_NTFS) : nullptr;
  TSK_FS_FILE* f = fs ? tsk_fs_file_open_meta(fs, nullptr, entry) : nullptr;
  if (!f) return std::fprintf(stderr, "tsk: %s\n", tsk_error_get()), 1;
  FILE* o = std::fopen(out, "wb");
  std::vector<char> buf(1 << 20);
  int64_t off = 0;
  for (;;) {
    ssize_t n = tsk_fs_file_read(f, off, buf.data(), buf.size(), TSK_FS_FILE_READ_FLAG_NONE);
    if (n <= 0) break;
    std::fwrite(buf.data(), 1, n, o);
    off += n;
  }
  std::fclose(o);
  double s = seconds(start);
  std::printf("tsk copy: %lld bytes in %.2f s: %.0f MiB/s\n", (long long)off, s, off / s / 1048576);
  return 0;
}

int copyFsntfs(const char* image, long entry, const char* out) {
  auto start = std::chrono::steady_clock::now();
  libfsntfs_volume_t* vol = nullptr;
  libfsntfs_file_entry_t* e = nullptr;
  libfsntfs_error_t* err = nullptr;
  if (libfsntfs_volume_initialize(&vol, &err) != 1 ||
      libfsntfs_volume_open(vol, image, LIBFSNTFS_OPEN_READ, &err) != 1 ||
      libfsntfs_volume_get_file_entry_by_index(vol, entry, &e, &err) != 1) {
    libfsntfs_error_fprint(err, stderr);
    return 1;
  }
  FILE* o = std::fopen(out, "wb");
  std::vector<uint8_t> buf(1 << 20);
  int64_t off = 0;
  for (;;) {
    ssize_t n = libfsntfs_file_entry_read_buffer(e, buf.data(), buf.size(), &err);
    if (n <= 0) break;
    std::fwrite(buf.data(), 1, n, o);
    off += n;
  }
  if (err) libfsntfs_error_fprint(err, stderr);
  std::fclose(o);
  double s = seconds(start);
  std::printf("fsntfs copy: %lld bytes in %.2f s: %.0f MiB/s\n", (long long)off, s, off / s / 1048576);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return std::fprintf(stderr, "usage: ntfslibs IMAGE MODE [ENTRY OUT]\n"), 2;
  std::string mode = argv[2];
  if (mode == "walk-tsk") return walkTsk(argv[1]);
  if (mode == "walk-fsntfs") return walkFsntfs(argv[1]);
  if (argc < 5) return 2;
  if (mode == "copy-tsk") return copyTsk(argv[1], std::atol(argv[3]), argv[4]);
  if (mode == "copy-fsntfs") return copyFsntfs(argv[1], std::atol(argv[3]), argv[4]);
  return 2;
}
