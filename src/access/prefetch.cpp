#include "access/prefetch.h"

#include <libscca.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <optional>

#include "access/libyalerror.h"
#include "base/text.h"
#include "base/utf16.h"

// The library reads from a Basic File IO handle over a memory range; these few functions of
// it are named here rather than through libbfio's header, which our copies of the library
// do not install. scripts/setup gives libscca's helper libraries the prefix "scca_".
#define HELPER(name) __asm__("scca_" name)
extern "C" {
typedef intptr_t libbfio_handle_t;
int libbfio_memory_range_initialize(libbfio_handle_t** handle, libscca_error_t** error)
    HELPER("libbfio_memory_range_initialize");
int libbfio_memory_range_set(libbfio_handle_t* handle, uint8_t* start, size_t size, libscca_error_t** error)
    HELPER("libbfio_memory_range_set");
int libbfio_handle_free(libbfio_handle_t** handle, libscca_error_t** error) HELPER("libbfio_handle_free");
int libfwnt_lzxpress_huffman_decompress(const uint8_t* compressed, size_t compressedSize, uint8_t* out,
                                        size_t* outSize, libscca_error_t** error)
    HELPER("libfwnt_lzxpress_huffman_decompress");
int libscca_file_open_file_io_handle(libscca_file_t* file, libbfio_handle_t* handle, int flags,
                                     libscca_error_t** error);
}

namespace {

constexpr std::array<unsigned char, 4> compressedSignature = {'M', 'A', 'M', 0x04};
constexpr std::array<unsigned char, 4> plainSignature = {'S', 'C', 'C', 'A'};
constexpr size_t signatureAt = 4, expandedSizeAt = 4, headerBytes = 8;
// The plain file's header: the executable's name (60 bytes of UTF-16), the hash; the last
// run times in the file information after it (one at 120 in version 17).
constexpr size_t nameAt = 16, nameBytes = 60, hashAt = 76, runsAt = 128, firstRunAt17 = 120;
// Format versions before Windows 8 keep one last run time, later ones eight.
constexpr uint32_t eightRunsFrom = 26;
constexpr int runSlots = 8;

uint32_t get32(std::span<const std::byte> at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | std::to_integer<uint32_t>(at[i]);
  return v;
}

bool marked(std::span<const std::byte> at, std::span<const unsigned char> mark) {
  return at.size() >= mark.size() && std::memcmp(at.data(), mark.data(), mark.size()) == 0;
}

using libraryError = libyalError<libscca_error_t, libscca_error_free, libscca_error_backtrace_sprint>;

struct openedFile {
  libbfio_handle_t* io = nullptr;
  libscca_file_t* file = nullptr;
  ~openedFile() {
    if (file) {
      libscca_file_close(file, nullptr);
      libscca_file_free(&file, nullptr);
    }
    if (io) libbfio_handle_free(&io, nullptr);
  }
};

struct volumeHandle {
  libscca_volume_information_t* v = nullptr;
  ~volumeHandle() {
    if (v) libscca_volume_information_free(&v, nullptr);
  }
};

// A UTF-8 text that the library hands out in two calls, its size and then its bytes; none is
// longer than the file it came from.
using sizeCall = std::function<int(size_t*, libscca_error_t**)>;
using textCall = std::function<int(uint8_t*, size_t, libscca_error_t**)>;
result<std::string> libraryText(const sizeCall& size, const textCall& text) {
  return libyalText<libraryError>(size, text, prefetchExpandedMax);
}

// A compressed file's contents, undone here rather than by the library: its size field is
// checked before anything is allocated on its word, and the format version it holds stays
// visible (the library reads version 31 as 30).
result<std::vector<std::byte>> expand(std::span<const std::byte> bytes) {
  uint32_t expanded = get32(bytes.subspan(expandedSizeAt));
  if (expanded == 0) return fail("the compressed file says it holds nothing");
  if (expanded > prefetchExpandedMax)
    return fail(strf("the compressed file says it holds %u bytes, more than a Prefetch file does (%zu)",
                     expanded, prefetchExpandedMax));
  std::vector<std::byte> out(expanded);
  size_t got = out.size();
  libraryError err;
  std::span<const std::byte> packed = bytes.subspan(headerBytes);
  if (libfwnt_lzxpress_huffman_decompress(reinterpret_cast<const uint8_t*>(packed.data()), packed.size(),
                                          reinterpret_cast<uint8_t*>(out.data()), &got, &err) != 1)
    return fail("the compressed file does not decompress: " + err.text());
  out.resize(std::min(got, out.size()));
  return out;
}

// Whether the bytes may go to the library: their size, and the signature where it belongs.
status checkPlain(std::span<const std::byte> bytes) {
  if (bytes.size() < headerBytes || !marked(bytes.subspan(signatureAt), plainSignature))
    return fail("not a Prefetch file: no SCCA or MAM signature");
  return {};
}

// An empty slot holds 0; a count past the signed range is no time Windows wrote.
void addRun(prefetchFile& pf, uint64_t ticks) {
  if (ticks != 0 && ticks <= static_cast<uint64_t>(INT64_MAX))
    pf.lastRuns.push_back(static_cast<int64_t>(ticks));
}

// What a file that the library refuses still says where every layout puts it alike: the
// header, and the last run times that follow it in the file information. Damage further on
// (names, volumes) costs those only. Nothing for a version Windows never wrote.
std::optional<prefetchFile> fromHeader(std::span<const std::byte> bytes) {
  if (bytes.size() < runsAt) return std::nullopt;
  prefetchFile pf;
  pf.version = get32(bytes);
  int slots = 0;
  size_t at = runsAt;
  switch (pf.version) {
    case 17:
      slots = 1;
      at = firstRunAt17;
      break;
    case 23:
      slots = 1;
      break;
    case 26:
    case 30:
    case 31:
      slots = runSlots;
      break;
    default:
      return std::nullopt;
  }
  pf.executable = validUTF8(wide(bytes.subspan(nameAt, nameBytes)));
  pf.hash = get32(bytes.subspan(hashAt));
  for (int i = 0; i < slots && at + 8 <= bytes.size(); ++i, at += 8) {
    uint64_t ticks = uint64_t(get32(bytes.subspan(at))) | uint64_t(get32(bytes.subspan(at + 4))) << 32;
    addRun(pf, ticks);
  }
  return pf;
}

void readRuns(libscca_file_t* file, prefetchFile& pf) {
  int slots = pf.version < eightRunsFrom ? 1 : runSlots;
  for (int i = 0; i < slots; ++i) {
    libraryError err;
    uint64_t ticks = 0;
    if (libscca_file_get_last_run_time(file, i, &ticks, &err) != 1) {
      pf.notes.push_back(strf("last run time %d: %s", i + 1, err.text().c_str()));
      return;
    }
    addRun(pf, ticks);
  }
}

// How many of a list to take: what the file counts, up to the cap, with a note when the cap
// or the count itself fails.
using countCall = std::function<int(int*, libscca_error_t**)>;
int countTaken(const countCall& count, size_t cap, const char* what, prefetchFile& pf) {
  libraryError err;
  int n = 0;
  if (count(&n, &err) != 1) {
    pf.notes.push_back(std::string(what) + ": " + err.text());
    return 0;
  }
  if (n > 0 && static_cast<size_t>(n) > cap) {
    pf.notes.push_back(strf("%d %s, only the first %zu taken", n, what, cap));
    return static_cast<int>(cap);
  }
  return n;
}

void readFiles(libscca_file_t* file, prefetchFile& pf) {
  int taken = countTaken(
      [&](int* n, libscca_error_t** e) { return libscca_file_get_number_of_filenames(file, n, e); },
      prefetchFilesMax, "loaded files", pf);
  for (int i = 0; i < taken; ++i) {
    auto name = libraryText(
        [&](size_t* n, libscca_error_t** e) { return libscca_file_get_utf8_filename_size(file, i, n, e); },
        [&](uint8_t* s, size_t n, libscca_error_t** e) {
          return libscca_file_get_utf8_filename(file, i, s, n, e);
        });
    if (!name) {
      pf.notes.push_back(strf("loaded file %d: %s", i + 1, name.error().msg.c_str()));
      return;
    }
    pf.files.push_back(std::move(*name));
  }
}

void readVolumes(libscca_file_t* file, prefetchFile& pf) {
  int taken =
      countTaken([&](int* n, libscca_error_t** e) { return libscca_file_get_number_of_volumes(file, n, e); },
                 prefetchVolumesMax, "volumes", pf);
  for (int i = 0; i < taken; ++i) {
    volumeHandle vol;
    libraryError volErr;
    if (libscca_file_get_volume_information(file, i, &vol.v, &volErr) != 1) {
      pf.notes.push_back(strf("volume %d: %s", i + 1, volErr.text().c_str()));
      return;
    }
    prefetchVolume out;
    libraryError fieldErr;
    uint64_t created = 0;
    if (libscca_volume_information_get_serial_number(vol.v, &out.serial, &fieldErr) != 1 ||
        libscca_volume_information_get_creation_time(vol.v, &created, &fieldErr) != 1) {
      pf.notes.push_back(strf("volume %d: %s", i + 1, fieldErr.text().c_str()));
      return;
    }
    out.created = created <= static_cast<uint64_t>(INT64_MAX) ? static_cast<int64_t>(created) : 0;
    auto device = libraryText(
        [&](size_t* n, libscca_error_t** e) {
          return libscca_volume_information_get_utf8_device_path_size(vol.v, n, e);
        },
        [&](uint8_t* s, size_t n, libscca_error_t** e) {
          return libscca_volume_information_get_utf8_device_path(vol.v, s, n, e);
        });
    if (!device) {
      pf.notes.push_back(strf("volume %d: %s", i + 1, device.error().msg.c_str()));
      return;
    }
    out.device = std::move(*device);
    pf.volumes.push_back(std::move(out));
  }
}

}  // namespace

result<prefetchFile> readPrefetch(std::span<const std::byte> bytes) {
  if (bytes.size() > prefetchBytesMax)
    return fail(strf("%zu bytes, more than a Prefetch file holds (%zu)", bytes.size(), prefetchBytesMax));
  if (bytes.size() < headerBytes) return fail("too short for a Prefetch file");
  std::vector<std::byte> expanded;
  bool compressed = marked(bytes, compressedSignature);
  if (compressed) {
    auto got = expand(bytes);
    if (!got) return std::unexpected(got.error());
    expanded = std::move(*got);
    bytes = expanded;
  }
  if (auto ok = checkPlain(bytes); !ok)
    return fail(compressed ? "the compressed file holds no Prefetch file" : ok.error().msg);
  openedFile f;
  libraryError err;
  if (libbfio_memory_range_initialize(&f.io, &err) != 1) return fail(err.text());
  // The handle is opened for reading only: the library never writes through this pointer.
  auto* start = reinterpret_cast<uint8_t*>(const_cast<std::byte*>(bytes.data()));
  if (libbfio_memory_range_set(f.io, start, bytes.size(), &err) != 1) return fail(err.text());
  if (libscca_file_initialize(&f.file, &err) != 1) return fail(err.text());
  if (libscca_file_open_file_io_handle(f.file, f.io, libscca_get_access_flags_read(), &err) != 1) {
    std::string why = "not a Prefetch file the reader can open: " + err.text();
    if (auto head = fromHeader(bytes)) {
      head->notes.push_back(why + "; only its header and last run times were read");
      return std::move(*head);
    }
    return fail(why);
  }

  prefetchFile pf;
  // The header's own version: the library takes 31 for 30, whose layout it shares.
  pf.version = get32(bytes);
  if (libscca_file_get_prefetch_hash(f.file, &pf.hash, &err) != 1 ||
      libscca_file_get_run_count(f.file, &pf.runCount, &err) != 1)
    return fail(err.text());
  auto exe = libraryText(
      [&](size_t* n, libscca_error_t** e) {
        return libscca_file_get_utf8_executable_filename_size(f.file, n, e);
      },
      [&](uint8_t* s, size_t n, libscca_error_t** e) {
        return libscca_file_get_utf8_executable_filename(f.file, s, n, e);
      });
  if (exe)
    pf.executable = std::move(*exe);
  else
    pf.notes.push_back("executable name: " + exe.error().msg);
  readRuns(f.file, pf);
  readFiles(f.file, pf);
  readVolumes(f.file, pf);
  return pf;
}
