#pragma once
// Inner archives written record by record from the ZIP application note alone, so a test can
// give open what no honest writer makes: names with control characters, sizes that lie,
// more records than open takes. Entries are stored, with their sizes in the local header.

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kit/ziptest.h"
#include "package/sealed.h"
#include "package/zipformat.h"
#include "sys/file.h"

struct craftedEntry {
  std::string name;
  std::string data;
  std::optional<uint64_t> declaredSize;  // the size the records claim; the data's own when unset
  std::optional<uint32_t> crc;           // the CRC-32 the records claim; the data's own when unset
};

inline uint32_t crcOf(std::string_view data) {
  return static_cast<uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
}

// An archive of the entries, and after them `extraRecords` central records of zeros counted
// in the end records (so the directory claims more entries than any honest archive of this size).
inline std::vector<std::byte> craftedZip(const std::vector<craftedEntry>& entries,
                                         uint64_t extraRecords = 0) {
  zip::byteWriter out;
  std::vector<uint64_t> offsets;
  for (const auto& e : entries) {
    offsets.push_back(out.bytes.size());
    uint64_t size = e.declaredSize.value_or(e.data.size());
    bool big = size >= 0xFFFFFFFF;
    out.u32(zip::localSignature);
    out.u16(big ? zip::versionZip64 : zip::versionDeflate);
    out.u16(zip::flagUTF8);
    out.u16(zip::methodStored);
    out.u16(0);
    out.u16(0x5821);  // 2024-01-01
    out.u32(e.crc.value_or(crcOf(e.data)));
    out.u32(big ? zip::marker32 : static_cast<uint32_t>(e.data.size()));
    out.u32(big ? zip::marker32 : static_cast<uint32_t>(size));
    out.u16(static_cast<uint16_t>(e.name.size()));
    out.u16(big ? 20 : 0);
    out.append(e.name);
    if (big) {
      out.u16(zip::zip64Field);
      out.u16(16);
      out.u64(size);
      out.u64(e.data.size());
    }
    out.append(e.data);
  }
  uint64_t start = out.bytes.size();
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    uint64_t size = e.declaredSize.value_or(e.data.size());
    bool big = size >= 0xFFFFFFFF;
    out.u32(zip::centralSignature);
    out.u16(zip::versionZip64);
    out.u16(big ? zip::versionZip64 : zip::versionDeflate);
    out.u16(zip::flagUTF8);
    out.u16(zip::methodStored);
    out.u16(0);
    out.u16(0x5821);
    out.u32(e.crc.value_or(crcOf(e.data)));
    out.u32(big ? zip::marker32 : static_cast<uint32_t>(e.data.size()));
    out.u32(big ? zip::marker32 : static_cast<uint32_t>(size));
    out.u16(static_cast<uint16_t>(e.name.size()));
    out.u16(big ? 20 : 0);
    out.u16(0);
    out.u16(0);
    out.u16(0);
    out.u32(0);
    out.u32(static_cast<uint32_t>(offsets[i]));
    out.append(e.name);
    if (big) {
      out.u16(zip::zip64Field);
      out.u16(16);
      out.u64(size);
      out.u64(e.data.size());
    }
  }
  out.bytes.resize(out.bytes.size() + extraRecords * zip::centralSize);
  uint64_t size = out.bytes.size() - start;
  uint64_t count = entries.size() + extraRecords;
  bool count64 = count >= 0xFFFF;
  if (count64) {
    uint64_t end64 = out.bytes.size();
    out.u32(zip::end64Signature);
    out.u64(zip::end64Size - 12);
    out.u16(zip::versionZip64);
    out.u16(zip::versionZip64);
    out.u32(0);
    out.u32(0);
    out.u64(count);
    out.u64(count);
    out.u64(size);
    out.u64(start);
    out.u32(zip::locatorSignature);
    out.u32(0);
    out.u64(end64);
    out.u32(1);
  }
  out.u32(zip::endSignature);
  out.u16(0);
  out.u16(0);
  out.u16(count64 ? zip::marker16 : static_cast<uint16_t>(count));
  out.u16(count64 ? zip::marker16 : static_cast<uint16_t>(count));
  out.u32(static_cast<uint32_t>(size));
  out.u32(static_cast<uint32_t>(start));
  out.u16(0);
  return std::move(out.bytes);
}

// A package whose encrypted entry holds exactly these bytes as its inner archive: the
// encryption and the authentication code are right, so only open's handling of the inner
// archive stands between it and the disk.
inline void sealBytes(const std::string& path, std::span<const std::byte> inner, std::string_view password) {
  auto f = osFile::createNew(path);
  ASSERT_TRUE(f.has_value());
  auto s = newSealed(*f, password);
  ASSERT_TRUE(s.has_value());
  ASSERT_TRUE(s->write(inner).has_value());
  ASSERT_TRUE(s->Close("Made by quillmor-collect.").has_value());
}
