#include "access/shortcut.h"

#include <liblnk.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "access/libyalerror.h"
#include "base/bytereader.h"
#include "base/text.h"
#include "base/utf16.h"

// The library reads from a Basic File IO handle over a memory range; these few functions of
// it are named here rather than through libbfio's header, which our copies of the library
// do not install. scripts/setup gives liblnk's helper libraries the prefix "lnk_".
#define HELPER(name) __asm__("lnk_" name)
extern "C" {
typedef intptr_t libbfio_handle_t;
int libbfio_memory_range_initialize(libbfio_handle_t** handle, liblnk_error_t** error)
    HELPER("libbfio_memory_range_initialize");
int libbfio_memory_range_set(libbfio_handle_t* handle, uint8_t* start, size_t size, liblnk_error_t** error)
    HELPER("libbfio_memory_range_set");
int libbfio_handle_free(libbfio_handle_t** handle, liblnk_error_t** error) HELPER("libbfio_handle_free");
int liblnk_file_open_file_io_handle(liblnk_file_t* file, libbfio_handle_t* handle, int flags,
                                    liblnk_error_t** error);
}

namespace {

using libraryError = libyalError<liblnk_error_t, liblnk_error_free, liblnk_error_backtrace_sprint>;

// The header's size and class identifier (00021401-0000-0000-C000-000000000046), which every
// shortcut begins with.
constexpr std::array<unsigned char, 20> signature = {0x4C, 0, 0,    0, 0x01, 0x14, 0x02, 0, 0, 0,
                                                     0,    0, 0xC0, 0, 0,    0,    0,    0, 0, 0x46};
constexpr size_t headerBytes = 0x4C, flagsAt = 0x14;
// Which parts follow the header, in this order.
constexpr uint32_t hasTargetItems = 0x1, hasLocation = 0x2, isUnicode = 0x80;
constexpr std::array<uint32_t, 5> stringFlags = {0x4, 0x8, 0x10, 0x20, 0x40};
// The location's network part, and in it the share's name.
constexpr uint32_t locationHasNetwork = 0x2;
constexpr size_t networkAtField = 0x14, shareNameAtField = 0x8, unicodeShareNameAtField = 0x14;
constexpr size_t shortNetworkHeader = 0x14;
// A text the library hands out is one of the shortcut's own strings, each counted in 16 bits.
constexpr size_t textBytesMax = 4 * 65536;

struct openedFile {
  libbfio_handle_t* io = nullptr;
  liblnk_file_t* file = nullptr;
  ~openedFile() {
    if (file) {
      liblnk_file_close(file, nullptr);
      liblnk_file_free(&file, nullptr);
    }
    if (io) libbfio_handle_free(&io, nullptr);
  }
};

// What the library leaves out: where the shortcut ends, and the share's name, which it only
// gives joined to the path on the share.
struct extent {
  size_t length = 0;
  bool truncated = false;  // a part says it runs past the bytes
  // A part that says it is larger than any shortcut: the library would allocate that much
  // before finding the bytes missing, so the whole parts are read on their own at once.
  size_t oversized = 0;
  // The parts read whole before the damage: their flags, and where the damaged part begins.
  uint32_t wholeParts = 0;
  size_t wholeUpTo = 0;
  std::string shareName;
};

// The text at `at` of a block, up to its terminating zero or the block's end.
std::string zeroEnded(std::span<const std::byte> block, size_t at, bool unicode) {
  if (at >= block.size()) return {};
  std::span<const std::byte> rest = block.subspan(at);
  if (unicode) return validUTF8(wide(rest));
  auto end = std::find(rest.begin(), rest.end(), std::byte{0});
  return validUTF8(std::string(reinterpret_cast<const char*>(rest.data()), size_t(end - rest.begin())));
}

std::string shareNameIn(std::span<const std::byte> location) {
  byteReader r(location);
  r.skip(8);
  uint32_t flags = r.u32();
  r.pos = networkAtField;
  uint32_t networkAt = r.u32();
  if (r.failed || !(flags & locationHasNetwork) || networkAt >= location.size()) return {};
  std::span<const std::byte> network = location.subspan(networkAt);
  byteReader n(network);
  uint32_t size = n.u32();
  network = network.first(std::min<size_t>(size, network.size()));
  n = byteReader(network);
  n.pos = shareNameAtField;
  uint32_t nameAt = n.u32();
  if (n.failed) return {};
  if (nameAt > shortNetworkHeader) {
    n.pos = unicodeShareNameAtField;
    uint32_t wideAt = n.u32();
    if (!n.failed) return zeroEnded(network, wideAt, true);
  }
  return zeroEnded(network, nameAt, false);
}

// The parts of a shortcut walked by their sizes alone. Each size moves the walk forward, so
// a hostile one costs one step at most; one that runs past the bytes ends the walk there.
class walk {
 public:
  explicit walk(std::span<const std::byte> bytes) : bytes(bytes) {}

  // The size field (16 or 32 bits) at the walk's place, or nothing past the bytes.
  std::optional<uint32_t> size(bool wide) const {
    byteReader r(bytes);
    r.pos = std::min(at, bytes.size());
    uint32_t v = wide ? r.u32() : r.u16();
    return r.failed ? std::nullopt : std::optional(v);
  }
  // Moves over n bytes; false when fewer are left.
  bool over(size_t n) {
    if (n > left()) {
      at = bytes.size();
      return false;
    }
    at += n;
    return true;
  }
  size_t left() const { return bytes.size() - std::min(at, bytes.size()); }
  size_t place() const { return std::min(at, bytes.size()); }

 private:
  std::span<const std::byte> bytes;
  size_t at = headerBytes;
};

extent measure(std::span<const std::byte> bytes) {
  extent e;
  byteReader header(bytes);
  header.pos = flagsAt;
  uint32_t flags = header.u32();
  walk w(bytes);
  // The flags of the parts that follow the header in their order, and of those that no part
  // of the walk names (which stay).
  e.wholeParts = flags & ~(hasTargetItems | hasLocation | stringFlags[0] | stringFlags[1] | stringFlags[2] |
                           stringFlags[3] | stringFlags[4]);
  e.wholeUpTo = headerBytes;
  auto walked = [&](bool whole) {
    e.truncated = !whole;
    e.length = w.place();
    return e;
  };
  auto read = [&](uint32_t flag) {
    e.wholeParts |= flag;
    e.wholeUpTo = w.place();
  };
  if (flags & hasTargetItems) {
    auto n = w.size(false);
    if (!n || !w.over(2 + size_t(*n))) return walked(false);
    read(hasTargetItems);
  }
  if (flags & hasLocation) {
    auto n = w.size(true);
    if (!n) return walked(false);
    if (*n > shortcutBytesMax) e.oversized = *n;
    if (*n <= w.left()) e.shareName = shareNameIn(bytes.subspan(w.place(), *n));
    if (!w.over(std::max<size_t>(*n, 4))) return walked(false);
    read(hasLocation);
  }
  for (uint32_t flag : stringFlags) {
    if (!(flags & flag)) continue;
    auto n = w.size(false);
    if (!n || !w.over(2 + size_t(*n) * (flags & isUnicode ? 2 : 1))) return walked(false);
    read(flag);
  }
  // Extra data blocks, each led by its size, until one smaller than a size field ends them.
  while (true) {
    auto n = w.size(true);
    if (!n) return walked(false);
    if (*n < 4) return walked(w.over(4));
    if (*n > shortcutBytesMax) e.oversized = *n;
    if (!w.over(*n)) return walked(false);
    read(0);
  }
}

template <class SizeOf, class Get>
std::string text(liblnk_file_t* file, const char* what, SizeOf sizeOf, Get get, shortcutFile& link) {
  auto got = libyalText<libraryError>(
      [&](size_t* n, liblnk_error_t** e) { return sizeOf(file, n, e); },
      [&](uint8_t* s, size_t n, liblnk_error_t** e) { return get(file, s, n, e); }, textBytesMax);
  if (got) return std::move(*got);
  link.notes.push_back(std::string(what) + ": " + got.error().msg);
  return {};
}

// A number the library gives as 1 (there), 0 (not in this shortcut) or -1 (refused).
template <class T, class Get>
bool number(liblnk_file_t* file, const char* what, Get get, T& out, shortcutFile& link) {
  libraryError err;
  int got = get(file, &out, &err);
  if (got == -1) link.notes.push_back(std::string(what) + ": " + err.text());
  return got == 1;
}

void readFields(liblnk_file_t* f, shortcutFile& link) {
  number(f, "creation time", liblnk_file_get_file_creation_time, link.created, link);
  number(f, "modification time", liblnk_file_get_file_modification_time, link.modified, link);
  number(f, "access time", liblnk_file_get_file_access_time, link.accessed, link);
  number(f, "file size", liblnk_file_get_file_size, link.size, link);
  number(f, "attributes", liblnk_file_get_file_attribute_flags, link.attributes, link);
  link.hasVolume = number(f, "drive type", liblnk_file_get_drive_type, link.drive, link);
  if (link.hasVolume) {
    number(f, "drive serial number", liblnk_file_get_drive_serial_number, link.driveSerial, link);
    link.volumeLabel = text(f, "volume label", liblnk_file_get_utf8_volume_label_size,
                            liblnk_file_get_utf8_volume_label, link);
  }
  link.localPath =
      text(f, "local path", liblnk_file_get_utf8_local_path_size, liblnk_file_get_utf8_local_path, link);
  link.networkPath = text(f, "network path", liblnk_file_get_utf8_network_path_size,
                          liblnk_file_get_utf8_network_path, link);
  link.description =
      text(f, "description", liblnk_file_get_utf8_description_size, liblnk_file_get_utf8_description, link);
  link.relativePath = text(f, "relative path", liblnk_file_get_utf8_relative_path_size,
                           liblnk_file_get_utf8_relative_path, link);
  link.workingDirectory = text(f, "working directory", liblnk_file_get_utf8_working_directory_size,
                               liblnk_file_get_utf8_working_directory, link);
  link.arguments = text(f, "arguments", liblnk_file_get_utf8_command_line_arguments_size,
                        liblnk_file_get_utf8_command_line_arguments, link);
  link.iconLocation = text(f, "icon location", liblnk_file_get_utf8_icon_location_size,
                           liblnk_file_get_utf8_icon_location, link);
  link.environmentPath = text(f, "environment path", liblnk_file_get_utf8_environment_variables_location_size,
                              liblnk_file_get_utf8_environment_variables_location, link);
  link.machineId = text(f, "machine identifier", liblnk_file_get_utf8_machine_identifier_size,
                        liblnk_file_get_utf8_machine_identifier, link);
}

// The shortcut up to its damage, as the library can open it: the damaged part and those
// after it dropped from the flags, and the end of the extra data written after the last
// whole part.
std::vector<std::byte> wholePartsOf(std::span<const std::byte> bytes, const extent& e) {
  std::vector<std::byte> copy(bytes.begin(), bytes.begin() + std::min(e.wholeUpTo, bytes.size()));
  copy.resize(copy.size() + 4);
  for (size_t i = 0; i < 4; ++i) copy[flagsAt + i] = std::byte((e.wholeParts >> (8 * i)) & 0xFF);
  return copy;
}

result<shortcutFile> readMeasured(std::span<const std::byte> bytes, const extent& e) {
  // What lies before the damage, read on its own, once.
  auto wholeParts = [&](const std::string& why) -> result<shortcutFile> {
    if (!e.truncated || bytes.size() < e.wholeUpTo) return fail(why);
    std::vector<std::byte> whole = wholePartsOf(bytes, e);
    extent shorter = e;
    shorter.truncated = false;
    shorter.oversized = 0;
    auto link = readMeasured(whole, shorter);
    if (!link) return fail(why);
    link->notes.push_back(strf("%s; what follows byte %zu was left out", why.c_str(), e.wholeUpTo));
    return link;
  };
  if (e.truncated && e.oversized) return wholeParts(strf("a part says it holds %zu bytes", e.oversized));
  openedFile f;
  libraryError err;
  if (libbfio_memory_range_initialize(&f.io, &err) != 1) return fail(err.text());
  // The handle is opened for reading only: the library never writes through this pointer.
  auto* start = reinterpret_cast<uint8_t*>(const_cast<std::byte*>(bytes.data()));
  if (libbfio_memory_range_set(f.io, start, bytes.size(), &err) != 1) return fail(err.text());
  if (liblnk_file_initialize(&f.file, &err) != 1) return fail(err.text());
  if (liblnk_file_open_file_io_handle(f.file, f.io, liblnk_get_access_flags_read(), &err) != 1)
    return wholeParts("not a shortcut the reader can open: " + err.text());
  shortcutFile link;
  link.shareName = e.shareName;
  readFields(f.file, link);
  if (e.truncated) link.notes.push_back("the shortcut's last part runs past its end");
  return link;
}

status checkHeader(std::span<const std::byte> bytes) {
  if (bytes.size() < headerBytes || std::memcmp(bytes.data(), signature.data(), signature.size()) != 0)
    return fail("not a shortcut: no shortcut header");
  return {};
}

}  // namespace

result<shortcutFile> readShortcut(std::span<const std::byte> bytes) {
  if (bytes.size() > shortcutBytesMax)
    return fail(strf("%zu bytes, more than a shortcut holds (%zu)", bytes.size(), shortcutBytesMax));
  if (auto ok = checkHeader(bytes); !ok) return std::unexpected(ok.error());
  return readMeasured(bytes, measure(bytes));
}

result<embeddedShortcut> readEmbeddedShortcut(std::span<const std::byte> bytes) {
  if (auto ok = checkHeader(bytes); !ok) return std::unexpected(ok.error());
  extent e = measure(bytes.first(std::min(bytes.size(), shortcutBytesMax + 1)));
  if (e.length > shortcutBytesMax) return fail(strf("a shortcut of more than %zu bytes", shortcutBytesMax));
  auto link = readMeasured(bytes.first(e.length), e);
  if (!link) return std::unexpected(link.error());
  return embeddedShortcut{std::move(*link), e.length};
}

std::string driveTypeText(uint32_t drive) {
  switch (static_cast<driveType>(drive)) {
    case driveType::unknown:
      return "unknown";
    case driveType::noRoot:
      return "no root folder";
    case driveType::removable:
      return "removable";
    case driveType::fixed:
      return "fixed";
    case driveType::remote:
      return "network";
    case driveType::cdrom:
      return "optical";
    case driveType::ramDisk:
      return "RAM disk";
  }
  return strf("%u", drive);
}
