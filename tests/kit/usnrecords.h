#pragma once
// Change journal records made in tests from the layouts Windows documents.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One record as Windows lays it out (USN_RECORD_V2, _V3 and _V4 in winioctl.h), with the
// fields a damaged record gets wrong settable on their own.
struct usnSpec {
  int major = 2;
  std::u16string name = u"a.txt";
  uint64_t usn = 0;
  uint64_t time = 0;
  uint64_t ref = 0;  // entry | sequence << 48
  uint64_t parentRef = 0;
  uint64_t refHigh = 0;  // the upper half of a version 3 identifier
  uint32_t reasons = 0;
  uint32_t attributes = 0x20;
  uint32_t securityId = 0x113;
  std::optional<uint32_t> length;
  std::optional<uint16_t> nameAt;
  std::optional<uint16_t> nameBytes;
};

inline void usnPut(std::vector<std::byte>& b, size_t at, uint64_t v, int width) {
  for (int i = 0; i < width; ++i) b[at + i] = std::byte((v >> (8 * i)) & 0xFF);
}

inline std::vector<std::byte> usnRecordBytes(const usnSpec& s) {
  if (s.major == 4) {
    // One extent of 16 bytes behind the fixed 64.
    std::vector<std::byte> b(80);
    usnPut(b, 0, s.length.value_or(80), 4);
    usnPut(b, 4, 4, 2);
    usnPut(b, 8, s.ref, 8);
    usnPut(b, 24, s.parentRef, 8);
    usnPut(b, 40, s.usn, 8);
    usnPut(b, 48, s.reasons, 4);
    usnPut(b, 60, 1, 2);
    usnPut(b, 62, 16, 2);
    usnPut(b, 64, 4096, 8);
    usnPut(b, 72, 4096, 8);
    return b;
  }
  bool v3 = s.major == 3;
  size_t fixed = v3 ? 76 : 60;
  size_t natural = (fixed + 2 * s.name.size() + 7) / 8 * 8;
  std::vector<std::byte> b(natural);
  usnPut(b, 0, s.length.value_or(natural), 4);
  usnPut(b, 4, s.major, 2);
  usnPut(b, 8, s.ref, 8);
  size_t at = 16;
  if (v3) usnPut(b, at, s.refHigh, 8), at += 8;
  usnPut(b, at, s.parentRef, 8), at += 8;
  if (v3) at += 8;
  usnPut(b, at, s.usn, 8);
  usnPut(b, at + 8, s.time, 8);
  usnPut(b, at + 16, s.reasons, 4);
  usnPut(b, at + 24, s.securityId, 4);
  usnPut(b, at + 28, s.attributes, 4);
  usnPut(b, at + 32, s.nameBytes.value_or(2 * s.name.size()), 2);
  usnPut(b, at + 34, s.nameAt.value_or(fixed), 2);
  for (size_t i = 0; i < s.name.size(); ++i) usnPut(b, fixed + 2 * i, s.name[i], 2);
  return b;
}
