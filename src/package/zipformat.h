#pragma once
// The record layout of the ZIP application note that our writer and reader share.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "sys/randomaccess.h"

namespace zip {

constexpr uint32_t localSignature = 0x04034b50;
constexpr uint32_t centralSignature = 0x02014b50;
constexpr uint32_t descriptorSignature = 0x08074b50;
constexpr uint32_t endSignature = 0x06054b50;
constexpr uint32_t end64Signature = 0x06064b50;
constexpr uint32_t locatorSignature = 0x07064b50;

constexpr size_t localSize = 30;
constexpr size_t centralSize = 46;
constexpr size_t endSize = 22;
constexpr size_t end64Size = 56;
constexpr size_t locatorSize = 20;
constexpr size_t longestComment = 0xFFFF;

constexpr uint16_t zip64Field = 0x0001;
constexpr uint16_t timestampField = 0x5455;

constexpr uint16_t flagEncrypted = 1 << 0;
constexpr uint16_t flagDescriptor = 1 << 3;
constexpr uint16_t flagUTF8 = 1 << 11;

constexpr uint16_t methodStored = 0;
constexpr uint16_t methodDeflate = 8;

constexpr uint16_t versionDeflate = 20;
constexpr uint16_t versionZip64 = 45;

// The values that say "look in the zip64 field instead".
constexpr uint32_t marker32 = 0xFFFFFFFF;
constexpr uint16_t marker16 = 0xFFFF;

// Appends little-endian numbers and bytes.
struct byteWriter {
  std::vector<std::byte> bytes;
  void u8(uint8_t v);
  void u16(uint16_t v);
  void u32(uint32_t v);
  void u64(uint64_t v);
  void append(std::span<const std::byte> data);
  void append(std::string_view text);
};

// The end of central directory record, read from the end of an archive.
struct endRecord {
  uint64_t offset = 0;  // where it begins in the file
  uint16_t disk = 0;
  uint16_t directoryDisk = 0;
  uint16_t countHere = 0;
  uint16_t count = 0;
  uint32_t directorySize = 0;
  uint32_t directoryOffset = 0;
  std::string comment;
};

// What may follow the end record's comment. An archiver accepts bytes after it (some
// writers pad their files); our package must end exactly where its comment does.
enum class afterComment { anything, nothing };

// Searches the last 65557 bytes of the file from the back for the end record signature
// whose comment length fits the rule, so a signature inside the comment is passed over.
result<endRecord> findEnd(randomAccess& file, afterComment rule);

// Whether the end record sends readers to the zip64 end record for its counts and places.
bool needsZip64(const endRecord& end);

// The zip64 end of central directory record, found through the locator just before the
// end record, and checked to lie before it.
struct zip64EndRecord {
  uint64_t offset = 0;
  uint32_t disk = 0;
  uint32_t directoryDisk = 0;
  uint64_t countHere = 0;
  uint64_t count = 0;
  uint64_t directorySize = 0;
  uint64_t directoryOffset = 0;
};
result<zip64EndRecord> findZip64End(randomAccess& file, const endRecord& end);

// Reads exactly buf.size() bytes at offset; a file that ends before is a damaged archive.
status readFull(randomAccess& file, uint64_t offset, std::span<std::byte> buf);

}  // namespace zip
