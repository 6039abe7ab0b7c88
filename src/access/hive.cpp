#include "access/hive.h"

#include <libregf.h>

#include <algorithm>
#include <array>

#include "access/libyalerror.h"
#include "base/bytereader.h"
#include "base/text.h"

// The library reads from a Basic File IO handle; a memory range is all we give it. Its helper
// libraries carry the prefix "regf_" (scripts/setup renames them), and our copies do not
// install libbfio's header, so the few calls are named here.
#define HELPER(name) __asm__("regf_" name)
extern "C" {
typedef intptr_t libbfio_handle_t;
int libbfio_memory_range_initialize(libbfio_handle_t** handle, libregf_error_t** error)
    HELPER("libbfio_memory_range_initialize");
int libbfio_memory_range_set(libbfio_handle_t* handle, uint8_t* start, size_t size, libregf_error_t** error)
    HELPER("libbfio_memory_range_set");
int libbfio_handle_free(libbfio_handle_t** handle, libregf_error_t** error) HELPER("libbfio_handle_free");
int libregf_file_open_file_io_handle(libregf_file_t* file, libbfio_handle_t* handle, int flags,
                                     libregf_error_t** error);
}

namespace {

using libraryError = libyalError<libregf_error_t, libregf_error_free, libregf_error_backtrace_sprint>;

// A name the library hands over as UTF-8 with its terminating zero.
template <class Object, class SizeOf, class Get>
std::string utf8Name(Object* object, SizeOf sizeOf, Get get) {
  size_t size = 0;
  if (sizeOf(object, &size, nullptr) != 1 || size == 0) return {};
  std::string name(size, '\0');
  if (get(object, reinterpret_cast<uint8_t*>(name.data()), size, nullptr) != 1) return {};
  name.resize(name.find('\0') == std::string::npos ? name.size() : name.find('\0'));
  return name;
}

}  // namespace

struct hive::file {
  std::vector<std::byte> mended;  // a copy, only when a cell had to be made harmless
  std::span<const std::byte> bytes;
  std::vector<std::string> notes;
  libbfio_handle_t* io = nullptr;
  libregf_file_t* regf = nullptr;
  ~file() {
    if (regf) {
      libregf_file_close(regf, nullptr);
      libregf_file_free(&regf, nullptr);
    }
    if (io) libbfio_handle_free(&io, nullptr);
  }
};

struct hiveKey::handle {
  std::shared_ptr<hive::file> owner;  // the file outlives every key read from it
  libregf_key_t* key = nullptr;
  ~handle() {
    if (key) libregf_key_free(&key, nullptr);
  }
};

namespace {
std::optional<hiveKey> keyOf(const std::shared_ptr<hive::file>& owner, libregf_key_t* key) {
  if (!key) return std::nullopt;
  auto h = std::make_shared<hiveKey::handle>();
  h->owner = owner;
  h->key = key;
  return hiveKey(std::move(h));
}
}  // namespace

namespace {

bool signatureAt(std::span<const std::byte> bytes, size_t at, const char (&mark)[3]) {
  return at + 2 <= bytes.size() && bytes[at] == std::byte(mark[0]) && bytes[at + 1] == std::byte(mark[1]);
}

// The offsets of index cells ("ri") that name another index. Windows never nests them, and
// the library follows such a chain without end (an index naming itself overflows its stack),
// so they are found here first, in one pass over the cells of every bin.
std::vector<size_t> nestedIndexes(std::span<const std::byte> bytes) {
  std::vector<size_t> found;
  size_t bin = hiveBaseBlockBytes;
  while (bin + 32 <= bytes.size() && signatureAt(bytes, bin, "hb")) {
    byteReader header(bytes.subspan(bin + 8));
    size_t binSize = header.u32();
    if (binSize < 32 || binSize % hivePageBytes != 0 || binSize > bytes.size() - bin) break;
    for (size_t cell = bin + 32; cell + 4 <= bin + binSize;) {
      byteReader r(bytes.subspan(cell));
      int32_t size = static_cast<int32_t>(r.u32());
      size_t length = size < 0 ? static_cast<size_t>(-static_cast<int64_t>(size)) : static_cast<size_t>(size);
      if (length < 8 || length % 8 != 0 || length > bin + binSize - cell) break;
      if (size < 0 && signatureAt(bytes, cell + 4, "ri")) {
        r.skip(2);
        uint16_t count = r.u16();
        for (uint16_t i = 0; i < count && 8 + 4 * size_t{i} + 4 <= length; ++i) {
          uint64_t target = hiveBaseBlockBytes + uint64_t{r.u32()};
          if (target < bytes.size() && signatureAt(bytes, target + 4, "ri")) {
            found.push_back(cell);
            break;
          }
        }
      }
      cell += length;
    }
    bin += binSize;
  }
  return found;
}

}  // namespace

result<hive> hive::open(std::span<const std::byte> bytes) {
  auto f = std::make_shared<file>();
  f->bytes = bytes;
  if (auto nested = nestedIndexes(bytes); !nested.empty()) {
    // Counted empty in a copy, so that only the keys below them are lost.
    f->mended.assign(bytes.begin(), bytes.end());
    for (size_t at : nested) {
      f->mended[at + 6] = std::byte{0};
      f->mended[at + 7] = std::byte{0};
      f->notes.push_back(
          strf("the subkey index at offset %zu names another index, which would be followed without "
               "end; its subkeys are not read",
               at));
    }
    f->bytes = f->mended;
  }
  libraryError err;
  // The library only reads through the range; it takes a pointer that is not const.
  auto* start = reinterpret_cast<uint8_t*>(const_cast<std::byte*>(f->bytes.data()));
  if (libbfio_memory_range_initialize(&f->io, &err) != 1 ||
      libbfio_memory_range_set(f->io, start, f->bytes.size(), &err) != 1 ||
      libregf_file_initialize(&f->regf, &err) != 1)
    return fail("the hive reader could not start: " + err.text());
  if (libregf_file_open_file_io_handle(f->regf, f->io, LIBREGF_OPEN_READ, &err) != 1) {
    libregf_file_free(&f->regf, nullptr);
    return fail("not a hive the reader can open: " + err.text());
  }
  return hive(std::move(f));
}

std::optional<hiveKey> hive::key(std::string_view path) const {
  libregf_key_t* root = nullptr;
  if (libregf_file_get_root_key(opened->regf, &root, nullptr) != 1) return std::nullopt;
  auto at = keyOf(opened, root);
  size_t depth = 0;
  while (at && !path.empty()) {
    size_t cut = std::min(path.find('\\'), path.size());
    auto part = path.substr(0, cut);
    path.remove_prefix(std::min(cut + 1, path.size()));
    if (part.empty()) continue;
    if (++depth > hivePathDepthMax) return std::nullopt;
    at = at->subkey(part);
  }
  return at;
}

std::string hiveKey::name() const {
  return validUTF8(utf8Name(key->key, libregf_key_get_utf8_name_size, libregf_key_get_utf8_name));
}

uint64_t hiveKey::lastWritten() const {
  uint64_t ticks = 0;
  if (libregf_key_get_last_written_time(key->key, &ticks, nullptr) != 1) return 0;
  return ticks;
}

std::vector<std::string> hiveKey::subkeyNames(std::vector<std::string>& notes) const {
  std::vector<std::string> names;
  int count = 0;
  if (libregf_key_get_number_of_sub_keys(key->key, &count, nullptr) != 1 || count <= 0) return names;
  if (static_cast<size_t>(count) > hiveSubkeysMax) {
    notes.push_back(
        strf("key %s counts %d subkeys; the first %zu are read", name().c_str(), count, hiveSubkeysMax));
    count = static_cast<int>(hiveSubkeysMax);
  }
  names.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    libregf_key_t* sub = nullptr;
    if (libregf_key_get_sub_key(key->key, i, &sub, nullptr) != 1 || !sub) {
      notes.push_back(strf("subkey %d of %s could not be read", i, name().c_str()));
      continue;
    }
    names.push_back(validUTF8(utf8Name(sub, libregf_key_get_utf8_name_size, libregf_key_get_utf8_name)));
    libregf_key_free(&sub, nullptr);
  }
  return names;
}

std::optional<hiveKey> hiveKey::subkey(std::string_view want) const {
  libregf_key_t* sub = nullptr;
  if (libregf_key_get_sub_key_by_utf8_name(key->key, reinterpret_cast<const uint8_t*>(want.data()),
                                           want.size(), &sub, nullptr) != 1)
    return std::nullopt;
  return keyOf(key->owner, sub);
}

namespace {
// Data of up to 4 bytes lies in the value's cell itself, and the library hands back the last
// bytes of those 4 instead of the first (01 02 03 comes back as 02 03 00), so such data is
// taken from the cell here.
constexpr size_t inlineBytes = 4;
constexpr uint32_t inlineFlag = 0x80000000;

bool valueSignature(std::span<const std::byte> at) {
  return at.size() >= 2 && at[0] == std::byte{'v'} && at[1] == std::byte{'k'};
}

bool inlineData(std::span<const std::byte> file, libregf_value_t* v, std::vector<std::byte>& data) {
  off64_t at = 0;
  if (libregf_value_get_offset(v, &at, nullptr) != 1 || at < 0 || static_cast<uint64_t>(at) >= file.size())
    return false;
  auto cell = file.subspan(static_cast<size_t>(at));
  // The offset names the cell: where its size stands, or its signature.
  if (!valueSignature(cell)) cell = cell.subspan(std::min<size_t>(4, cell.size()));
  if (!valueSignature(cell)) return false;
  byteReader r(cell);
  r.skip(4);  // the signature and the name's length
  uint32_t size = r.u32();
  auto bytes = r.take(inlineBytes);
  if (r.failed || !(size & inlineFlag) || (size & ~inlineFlag) > inlineBytes) return false;
  data.assign(bytes.begin(), bytes.begin() + (size & ~inlineFlag));
  return true;
}

std::optional<hiveValue> valueOf(std::span<const std::byte> file, libregf_value_t* v,
                                 const std::string& keyName, std::vector<std::string>& notes) {
  hiveValue out;
  out.name = validUTF8(utf8Name(v, libregf_value_get_utf8_name_size, libregf_value_get_utf8_name));
  if (libregf_value_get_value_type(v, &out.type, nullptr) != 1) return std::nullopt;
  size_t size = 0;
  if (libregf_value_get_value_data_size(v, &size, nullptr) != 1) {
    notes.push_back("the data of value " + out.name + " of " + keyName + " could not be read");
    return out;
  }
  if (size > hiveValueBytesMax) {
    notes.push_back(strf("value %s of %s holds %zu bytes; its data is not read", out.name.c_str(),
                         keyName.c_str(), size));
    return out;
  }
  if (size < inlineBytes && inlineData(file, v, out.data)) return out;
  out.data.resize(size);
  if (size > 0 &&
      libregf_value_get_value_data(v, reinterpret_cast<uint8_t*>(out.data.data()), size, nullptr) != 1) {
    notes.push_back("the data of value " + out.name + " of " + keyName + " could not be read");
    out.data.clear();
  }
  return out;
}
}  // namespace

std::vector<hiveValue> hiveKey::values(std::vector<std::string>& notes) const {
  std::vector<hiveValue> out;
  int count = 0;
  if (libregf_key_get_number_of_values(key->key, &count, nullptr) != 1 || count <= 0) return out;
  std::string keyName = name();
  if (static_cast<size_t>(count) > hiveValuesMax) {
    notes.push_back(
        strf("key %s counts %d values; the first %zu are read", keyName.c_str(), count, hiveValuesMax));
    count = static_cast<int>(hiveValuesMax);
  }
  for (int i = 0; i < count; ++i) {
    libregf_value_t* v = nullptr;
    if (libregf_key_get_value(key->key, i, &v, nullptr) != 1 || !v) {
      notes.push_back(strf("value %d of %s could not be read", i, keyName.c_str()));
      continue;
    }
    if (auto got = valueOf(key->owner->bytes, v, keyName, notes)) out.push_back(std::move(*got));
    libregf_value_free(&v, nullptr);
  }
  return out;
}

std::optional<hiveValue> hiveKey::value(std::string_view want, std::vector<std::string>& notes) const {
  libregf_value_t* v = nullptr;
  if (libregf_key_get_value_by_utf8_name(key->key, reinterpret_cast<const uint8_t*>(want.data()), want.size(),
                                         &v, nullptr) != 1 ||
      !v)
    return std::nullopt;
  auto got = valueOf(key->owner->bytes, v, name(), notes);
  libregf_value_free(&v, nullptr);
  return got;
}

std::unique_ptr<loadedHive> loadHive(std::span<const std::byte> primary,
                                     std::span<const std::vector<std::byte>> logs, const std::string& name,
                                     std::vector<std::string>& notes) {
  auto out = std::make_unique<loadedHive>();
  out->bytes.assign(primary.begin(), primary.end());
  out->recovery = applyHiveLogs(out->bytes, logs);
  for (auto& n : out->recovery.notes) notes.push_back(name + ": " + n);
  auto opened = hive::open(out->bytes);
  if (opened) {
    for (auto& n : opened->notes()) notes.push_back(name + ": " + n);
    out->reader = std::move(*opened);
  } else
    notes.push_back(name + ": " + opened.error().text());
  return out;
}

const std::vector<std::string>& hive::notes() const { return opened->notes; }
