#pragma once
// The package file: a ZIP archive with one entry, "collection.zip", encrypted and
// authenticated as WinZip AES (AE-2, AES-256), with zip64 records so that its size has no
// 4 GiB limit. Written in one pass; at the end only the local header is written again,
// in place, with the final sizes.

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "package/lectr.h"
#include "package/sink.h"
#include "package/zipformat.h"
#include "sys/file.h"

// Where the parts of the package file lie. The reader of a package relies on them.
namespace entryLayout {
inline constexpr std::string_view name = "collection.zip";
inline constexpr uint16_t methodAES = 99;
inline constexpr uint16_t versionAES = 51;

inline constexpr int64_t saltSize = 16;
inline constexpr int64_t verifySize = 2;
inline constexpr int64_t macSize = 10;
// What the compressed size counts beyond the data: salt, verification value, code.
inline constexpr int64_t overhead = saltSize + verifySize + macSize;

inline constexpr int64_t localHeaderSize = zip::localSize;
inline constexpr int64_t localZip64Size = 20;
inline constexpr int64_t centralZip64Size = 28;
inline constexpr int64_t aesExtraSize = 11;
inline constexpr int64_t headerBlockSize =
    localHeaderSize + int64_t(name.size()) + localZip64Size + aesExtraSize;
inline constexpr int64_t saltOffset = headerBlockSize;
inline constexpr int64_t dataOffset = saltOffset + saltSize + verifySize;
inline constexpr int64_t centralHeaderSize = zip::centralSize;
inline constexpr int64_t centralDirectorySize =
    centralHeaderSize + int64_t(name.size()) + centralZip64Size + aesExtraSize;
inline constexpr int64_t zip64EndSize = zip::end64Size;
inline constexpr int64_t zip64LocatorSize = zip::locatorSize;
inline constexpr int64_t endRecordSize = zip::endSize;
// Everything after the data: the code, the central directory and the three end records.
inline constexpr int64_t trailerSize =
    macSize + centralDirectorySize + zip64EndSize + zip64LocatorSize + endRecordSize;
inline constexpr size_t maxComment = 60000;

static_assert(headerBlockSize == 75 && dataOffset == 93 && centralDirectorySize == 99);
static_assert(dataOffset + trailerSize == 300);
}  // namespace entryLayout

struct dosStamp {
  uint16_t time = 0;
  uint16_t date = 0;
};

// DOS time and date of a local time; times outside what the format holds (before 1980,
// after 2107, as on a machine whose clock was reset) are pinned to its first or last day.
dosStamp dos(const std::tm& local);

// The zip64 extra field for a compressed size: the local form (20 bytes) without an offset,
// the central form (28 bytes) with the local header's offset.
std::vector<std::byte> zip64(int64_t compressedSize, std::optional<int64_t> localHeaderOffset);

// The encrypting stream of the one entry. Not for use by several tasks at once.
class sealed : public sink {
 public:
  // Encrypts, authenticates and writes the data. After a failure the stream is broken and
  // every later Write and Close gives the same error; the bytes before the failing piece
  // are in the file.
  status Write(std::span<const std::byte> data);
  status write(std::span<const std::byte> data) override { return Write(data); }

  // Finishes the file with the authentication code, the central directory, the zip64
  // records and the comment (left out when longer than entryLayout::maxComment bytes),
  // rewrites the local header with the final sizes and flushes the file to the disk.
  // The caller still owns the file and closes it.
  status Close(std::string_view comment);

  // Local header, name and both extra fields for a compressed size (75 bytes).
  std::vector<std::byte> header(int64_t compressedSize) const;

  // Plain bytes accepted so far.
  int64_t size() const { return n; }

 private:
  friend result<sealed> newSealed(osFile& file, std::string_view password, std::span<const std::byte> salt,
                                  const std::tm& started);
  sealed(osFile& file, leCTR ctr, digest mac, dosStamp started);
  std::unexpected<error> breaks(error e);

  osFile* f;
  leCTR ctr;
  digest mac;
  int64_t n = 0;
  dosStamp started;
  std::vector<std::byte> buf;  // 64 KiB, encrypted in place
  std::optional<error> broken;
  bool finished = false;
};

// Starts the entry on a new, empty file opened for reading and writing: draws the salt,
// derives the keys from the password's UTF-8 bytes and writes the local header, the salt
// and the verification value. On failure nothing is cleaned up; the caller removes the file.
result<sealed> newSealed(osFile& file, std::string_view password);
// The same with a chosen salt (16 bytes) and start time, so that two files can be compared.
result<sealed> newSealed(osFile& file, std::string_view password, std::span<const std::byte> salt,
                         const std::tm& started);
