#include "access/jumplist.h"

#include <libolecf.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <utility>

#include "access/libyalerror.h"
#include "base/bytereader.h"
#include "base/text.h"
#include "base/utf16.h"

// The library reads from a Basic File IO handle over a memory range; these few functions of
// it are named here rather than through libbfio's header, which our copies of the library
// do not install. scripts/setup gives libolecf's helper libraries the prefix "olecf_".
#define HELPER(name) __asm__("olecf_" name)
extern "C" {
typedef intptr_t libbfio_handle_t;
int libbfio_memory_range_initialize(libbfio_handle_t** handle, libolecf_error_t** error)
    HELPER("libbfio_memory_range_initialize");
int libbfio_memory_range_set(libbfio_handle_t* handle, uint8_t* start, size_t size, libolecf_error_t** error)
    HELPER("libbfio_memory_range_set");
int libbfio_handle_free(libbfio_handle_t** handle, libolecf_error_t** error) HELPER("libbfio_handle_free");
int libolecf_file_open_file_io_handle(libolecf_file_t* file, libbfio_handle_t* handle, int flags,
                                      libolecf_error_t** error);
}

namespace {

using libraryError = libyalError<libolecf_error_t, libolecf_error_free, libolecf_error_backtrace_sprint>;

// The DestList index: a header of 32 bytes (format version at 0, number of entries at 4,
// number of pinned entries at 8, then a float, the last entry number and a revision count),
// then one entry per shortcut. Offsets within an entry, measured on Windows 10's lists:
//   0x00  8  checksum
//   0x08 64  the distributed link tracking identifiers (volume and object, new and birth)
//   0x48 16  NetBIOS name of the host, zero-padded
//   0x58  4  entry number (8 bytes in version 1), whose hexadecimal form names the stream
//   0x60  4  a float that ranks the entry
//   0x64  8  last access time (FILETIME)
//   0x6C  4  pin position, 0xFFFFFFFF for an entry that is not pinned
// Version 1 (Windows 7 and 8): 0x70 2 path length in UTF-16 units, 0x72 the path.
// Versions 3 and 4 (Windows 10 and later): 0x70 4 unknown, 0x74 4 access count, 0x78 8
// unknown, 0x80 2 path length, 0x82 the path, then 4 bytes after it.
constexpr size_t headerBytes = 32, countAt = 4;
constexpr size_t hostAt = 0x48, hostBytes = 16, numberAt = 0x58, accessedAt = 0x64, pinAt = 0x6C;
constexpr size_t pathLengthAt1 = 0x70, pathAt1 = 0x72;
constexpr size_t accessCountAt = 0x74, pathLengthAt3 = 0x80, pathAt3 = 0x82, trailerBytes3 = 4;
constexpr uint32_t notPinned = 0xFFFFFFFF;

// The shortcut's class identifier (00021401-0000-0000-C000-000000000046) as stored: a custom
// list puts it before each shortcut, which begins with its header size (0x4C) and the same.
constexpr std::array<unsigned char, 16> shortcutClass = {0x01, 0x14, 0x02, 0, 0, 0, 0, 0,
                                                         0xC0, 0,    0,    0, 0, 0, 0, 0x46};
constexpr std::array<unsigned char, 4> shortcutHeaderSize = {0x4C, 0, 0, 0};

// The compound file's header: its signature, the size of its sectors (a power of two at
// 0x1E: 512 bytes in version 3, 4096 in 4) and the counts of the sectors of its tables, the
// first at 0x2C, the short sectors' at 0x40 and the master's at 0x48. The library allocates
// its tables on those counts before it reads a sector of them, so each is held against the
// sectors the file has.
constexpr std::array<unsigned char, 8> compoundSignature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr size_t compoundHeaderBytes = 512, sectorShiftAt = 0x1E;
constexpr std::array<std::pair<size_t, const char*>, 3> tableCounts = {
    {{0x2C, "allocation table"}, {0x40, "short allocation table"}, {0x48, "master allocation table"}}};

struct openedFile {
  libbfio_handle_t* io = nullptr;
  libolecf_file_t* file = nullptr;
  ~openedFile() {
    if (file) {
      libolecf_file_close(file, nullptr);
      libolecf_file_free(&file, nullptr);
    }
    if (io) libbfio_handle_free(&io, nullptr);
  }
};

struct item {
  libolecf_item_t* i = nullptr;
  ~item() {
    if (i) libolecf_item_free(&i, nullptr);
  }
};

// One note for each kind of damage, however often it comes: how many times, and the first.
class tally {
 public:
  void add(const std::string& kind, const std::string& first) {
    for (auto& k : kinds)
      if (k.kind == kind) {
        ++k.count;
        return;
      }
    kinds.push_back({kind, first, 1});
  }
  void into(std::vector<std::string>& notes) const {
    for (const auto& k : kinds)
      notes.push_back(k.count == 1
                          ? strf("%s: %s", k.kind.c_str(), k.first.c_str())
                          : strf("%s: %zu times, the first %s", k.kind.c_str(), k.count, k.first.c_str()));
  }

 private:
  struct kindSeen {
    std::string kind, first;
    size_t count = 0;
  };
  std::vector<kindSeen> kinds;
};

// A stream's bytes, refused when it says it is larger than `cap` or than the file, which no
// stream can be: the library's word on the size comes from the file.
result<std::vector<std::byte>> streamBytes(libolecf_item_t* stream, size_t cap, size_t fileBytes) {
  libraryError err;
  uint32_t size = 0;
  if (libolecf_item_get_size(stream, &size, &err) != 1) return fail(err.text());
  if (size > cap || size > fileBytes) return fail(strf("a stream of %u bytes", size));
  std::vector<std::byte> out(size);
  if (size == 0) return out;
  ssize_t got =
      libolecf_stream_read_buffer_at_offset(stream, reinterpret_cast<uint8_t*>(out.data()), size, 0, &err);
  if (got != static_cast<ssize_t>(size)) return fail(got < 0 ? err.text() : "the stream ends early");
  return out;
}

std::string hostName(std::span<const std::byte> field) {
  auto end = std::find(field.begin(), field.end(), std::byte{0});
  return validUTF8(std::string(reinterpret_cast<const char*>(field.data()), size_t(end - field.begin())));
}

// The DestList's entries in its order, newest first; what lies past damage is left out.
std::vector<jumpListEntry> destListEntries(std::span<const std::byte> index,
                                           std::vector<std::string>& notes) {
  std::vector<jumpListEntry> out;
  // Windows leaves the index empty when the list has never held an entry.
  if (index.empty()) return out;
  byteReader header(index);
  uint32_t version = header.u32();
  uint32_t count = header.u32();
  if (header.failed || index.size() < headerBytes) {
    notes.push_back("the DestList index is too short for its header");
    return out;
  }
  bool windows7 = version == 1;
  if (!windows7 && version != 3 && version != 4) {
    notes.push_back(strf("the DestList index is of version %u, which is not read", version));
    return out;
  }
  size_t taken = std::min<size_t>(count, jumpListEntriesMax);
  if (count > jumpListEntriesMax)
    notes.push_back(
        strf("the DestList index counts %u entries, only the first %zu taken", count, jumpListEntriesMax));
  size_t lengthAt = windows7 ? pathLengthAt1 : pathLengthAt3;
  size_t pathAt = windows7 ? pathAt1 : pathAt3;
  size_t trailer = windows7 ? 0 : trailerBytes3;
  size_t at = headerBytes;
  for (size_t n = 0; n < taken; ++n) {
    std::span<const std::byte> rest = index.subspan(std::min(at, index.size()));
    byteReader r(rest);
    size_t pathBytes = 0;
    if (rest.size() >= pathAt) {
      r.pos = lengthAt;
      pathBytes = size_t(r.u16()) * 2;
    }
    if (rest.size() < pathAt + pathBytes + trailer) {
      notes.push_back(n < count && at >= index.size()
                          ? strf("the DestList index counts %u entries but holds %zu", count, n)
                          : strf("entry %zu of the DestList index runs past its end; it and those after it "
                                 "were left out",
                                 n + 1));
      break;
    }
    jumpListEntry e;
    e.hostName = hostName(rest.subspan(hostAt, hostBytes));
    r.pos = numberAt;
    e.entryNumber = r.u32();
    r.pos = accessedAt;
    e.accessed = r.u64();
    r.pos = pinAt;
    e.pinned = r.u32() != notPinned;
    if (!windows7) {
      r.pos = accessCountAt;
      e.accessCount = r.u32();
    }
    e.path = validUTF8(wide(rest.subspan(pathAt, pathBytes)));
    e.stream = strf("%x", e.entryNumber);
    out.push_back(std::move(e));
    at += pathAt + pathBytes + trailer;
  }
  return out;
}

// The shortcut of a stream, or the reason there is none.
result<shortcutFile> streamShortcut(libolecf_item_t* root, const std::string& name, size_t fileBytes) {
  item stream;
  libraryError err;
  int found = libolecf_item_get_sub_item_by_utf8_name(root, reinterpret_cast<const uint8_t*>(name.data()),
                                                      name.size(), &stream.i, &err);
  if (found == 0) return std::unexpected(error{{}, {}, 0, "no such stream", errorKind::notFound});
  if (found != 1) return fail(err.text());
  auto bytes = streamBytes(stream.i, shortcutBytesMax, fileBytes);
  if (!bytes) return std::unexpected(bytes.error());
  return readShortcut(*bytes);
}

// The names of the streams that may hold shortcuts: a number in hexadecimal.
std::vector<std::string> numberedStreams(libolecf_item_t* root, tally& damage) {
  std::vector<std::string> names;
  libraryError err;
  int n = 0;
  if (libolecf_item_get_number_of_sub_items(root, &n, &err) != 1) {
    damage.add("the list of streams does not read", err.text());
    return names;
  }
  // The DestList and the numbered streams, and a few more for what a writer may add.
  n = std::min<int>(n, jumpListEntriesMax + 16);
  for (int i = 0; i < n; ++i) {
    item sub;
    libraryError subErr;
    if (libolecf_item_get_sub_item(root, i, &sub.i, &subErr) != 1) {
      damage.add("a stream's entry does not read", subErr.text());
      continue;
    }
    auto name = libyalText<libraryError>(
        [&](size_t* size, libolecf_error_t** e) { return libolecf_item_get_utf8_name_size(sub.i, size, e); },
        [&](uint8_t* s, size_t size, libolecf_error_t** e) {
          return libolecf_item_get_utf8_name(sub.i, s, size, e);
        },
        64);
    if (!name || name->empty() || name->size() > 8) continue;
    if (name->find_first_not_of("0123456789abcdef") == std::string::npos) names.push_back(std::move(*name));
  }
  return names;
}

void readStreams(libolecf_item_t* root, size_t fileBytes, jumpList& list, tally& damage) {
  std::set<std::string> named;
  for (jumpListEntry& e : list.entries) {
    named.insert(e.stream);
    auto link = streamShortcut(root, e.stream, fileBytes);
    if (link)
      e.link = std::move(*link);
    else if (link.error().notFound())
      damage.add("entries of the DestList index name no stream", "stream " + e.stream);
    else
      damage.add("streams hold no shortcut that reads", "stream " + e.stream + ": " + link.error().msg);
  }
  // Shortcuts the index does not name (it was damaged, or lost them) are kept without its
  // times.
  for (const std::string& name : numberedStreams(root, damage)) {
    if (named.contains(name)) continue;
    if (list.entries.size() >= jumpListEntriesMax) {
      damage.add("streams past the cap of entries were left out", "stream " + name);
      continue;
    }
    auto link = streamShortcut(root, name, fileBytes);
    if (!link) {
      damage.add("streams hold no shortcut that reads", "stream " + name + ": " + link.error().msg);
      continue;
    }
    damage.add("streams the DestList index does not name were read without its times", "stream " + name);
    jumpListEntry e;
    e.link = std::move(*link);
    e.entryNumber = static_cast<uint32_t>(std::stoul(name, nullptr, 16));
    e.stream = name;
    list.entries.push_back(std::move(e));
  }
}

bool marked(std::span<const std::byte> at, std::span<const unsigned char> mark) {
  return at.size() >= mark.size() && std::memcmp(at.data(), mark.data(), mark.size()) == 0;
}

status checkCompoundHeader(std::span<const std::byte> bytes) {
  if (bytes.size() < compoundHeaderBytes || !marked(bytes, compoundSignature))
    return fail("not a compound file: no compound file signature");
  byteReader r(bytes);
  r.pos = sectorShiftAt;
  uint16_t shift = r.u16();
  if (shift != 9 && shift != 12)
    return fail(strf("sectors of 2^%u bytes, which no compound file has", shift));
  size_t sectors = bytes.size() >> shift;
  for (auto [at, what] : tableCounts) {
    r.pos = at;
    uint32_t n = r.u32();
    if (n > sectors)
      return fail(strf("the %s says it has %u sectors, more than the file's %zu", what, n, sectors));
  }
  return {};
}

}  // namespace

result<jumpList> readAutomaticJumpList(std::span<const std::byte> bytes) {
  if (bytes.size() > jumpListBytesMax)
    return fail(strf("%zu bytes, more than a jump list holds (%zu)", bytes.size(), jumpListBytesMax));
  if (auto ok = checkCompoundHeader(bytes); !ok) return std::unexpected(ok.error());
  openedFile f;
  libraryError err;
  if (libbfio_memory_range_initialize(&f.io, &err) != 1) return fail(err.text());
  // The handle is opened for reading only: the library never writes through this pointer.
  auto* start = reinterpret_cast<uint8_t*>(const_cast<std::byte*>(bytes.data()));
  if (libbfio_memory_range_set(f.io, start, bytes.size(), &err) != 1) return fail(err.text());
  if (libolecf_file_initialize(&f.file, &err) != 1) return fail(err.text());
  if (libolecf_file_open_file_io_handle(f.file, f.io, LIBOLECF_OPEN_READ, &err) != 1)
    return fail("not a compound file the reader can open: " + err.text());
  item root;
  if (libolecf_file_get_root_item(f.file, &root.i, &err) != 1) return fail("no root storage: " + err.text());

  jumpList list;
  tally damage;
  item destList;
  static constexpr std::string_view destListName = "DestList";
  int found = libolecf_item_get_sub_item_by_utf8_name(
      root.i, reinterpret_cast<const uint8_t*>(destListName.data()), destListName.size(), &destList.i, &err);
  if (found == 1) {
    auto index = streamBytes(destList.i, jumpListBytesMax, bytes.size());
    if (index)
      list.entries = destListEntries(*index, list.notes);
    else
      list.notes.push_back("the DestList index does not read: " + index.error().msg);
  } else {
    list.notes.push_back(found == 0 ? "no DestList index"
                                    : "the DestList index does not read: " + err.text());
  }
  readStreams(root.i, bytes.size(), list, damage);
  damage.into(list.notes);
  return list;
}

result<jumpList> readCustomJumpList(std::span<const std::byte> bytes) {
  jumpList list;
  if (bytes.size() > jumpListBytesMax) {
    list.notes.push_back(
        strf("%zu bytes, more than a jump list holds: the first %zu read", bytes.size(), jumpListBytesMax));
    bytes = bytes.first(jumpListBytesMax);
  }
  tally damage;
  size_t failures = 0;
  const auto* cls = reinterpret_cast<const std::byte*>(shortcutClass.data());
  auto at = bytes.begin();
  while (true) {
    at = std::search(at, bytes.end(), cls, cls + shortcutClass.size());
    if (at == bytes.end()) break;
    size_t place = size_t(at - bytes.begin()) + shortcutClass.size();
    std::span<const std::byte> rest = bytes.subspan(place);
    // The identifier also stands in each shortcut's own header: only one followed by a header
    // begins a shortcut.
    if (!marked(rest, shortcutHeaderSize) ||
        !marked(rest.subspan(shortcutHeaderSize.size()), shortcutClass)) {
      ++at;
      continue;
    }
    if (list.entries.size() >= jumpListEntriesMax || failures >= jumpListEntriesMax) {
      list.notes.push_back(
          strf("more than %zu shortcuts: those from byte %zu on were left out", jumpListEntriesMax, place));
      break;
    }
    auto link = readEmbeddedShortcut(rest);
    if (!link) {
      ++failures;
      damage.add("shortcuts do not read", strf("at byte %zu: %s", place, link.error().msg.c_str()));
      ++at;
      continue;
    }
    jumpListEntry e;
    e.link = std::move(link->link);
    list.entries.push_back(std::move(e));
    at = bytes.begin() + std::ptrdiff_t(place + std::max<size_t>(link->length, 1));
  }
  damage.into(list.notes);
  return list;
}

namespace {

// Application ids of programs that do not name their own: Windows derives them from the
// program's path, so they are the same on every machine where it lies in the same place.
constexpr std::pair<std::string_view, std::string_view> knownApps[] = {
    {"1bc392b8e104a00e", "Remote Desktop Connection"},
    {"f01b4d95cf55d32a", "Windows Explorer"},
    {"1b4dd67f29cb1962", "Windows Explorer"},
    {"9b9cdc69c1c24e2b", "Notepad"},
    {"918e0ecb43d17e23", "Notepad"},
    {"5d696d521de238c3", "Google Chrome"},
    {"9d1f905ce5044aee", "Microsoft Edge"},
    {"adecfb853d77462a", "Microsoft Word"},
    {"a7bd71699cd38d1c", "Microsoft Word"},
    {"fb3b0dbfee58fac8", "Microsoft Word"},
    {"cdf30b95c55fd785", "Microsoft Excel"},
    {"9839aec31243a928", "Microsoft Excel"},
    {"290532160612e071", "WinRAR"},
    {"7e4dca80246863e3", "Control Panel"},
};

}  // namespace

std::string jumpListAppName(std::string_view appId) {
  std::string id = lower(appId);
  for (const auto& [known, name] : knownApps)
    if (id == known) return std::string(name);
  return {};
}
