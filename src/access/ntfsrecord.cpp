#include "access/ntfsrecord.h"

#include "base/bytereader.h"

bool fixupsMatch(std::span<const std::byte> record, size_t sectorBytes) {
  byteReader header(record);
  header.skip(4);
  uint16_t arrayAt = header.u16();
  uint16_t count = header.u16();
  if (header.failed || count == 0 || sectorBytes < 2) return false;
  // The array holds the sequence number and one saved pair of bytes per sector.
  if (static_cast<size_t>(count - 1) * sectorBytes > record.size()) return false;
  byteReader array(record);
  array.skip(arrayAt);
  uint16_t sequence = array.u16();
  if (array.failed) return false;
  for (size_t i = 1; i < count; i++) {
    byteReader end(record);
    end.skip(i * sectorBytes - 2);
    if (end.u16() != sequence || end.failed) return false;
  }
  return true;
}
