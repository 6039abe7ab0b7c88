#include "access/ntfsrecord.h"

#include "base/bytereader.h"
#include "base/utf16.h"

namespace {

constexpr uint32_t endMarker = 0xFFFFFFFF;
// The header every attribute starts with: type, length, form, name length and place, flags, number.
constexpr size_t attributeHeader = 16;

}  // namespace

bool fixupsMatch(std::span<const std::byte> record, size_t sectorBytes) {
  byteReader header(record);
  header.skip(4);
  uint16_t arrayAt = header.u16();
  uint16_t count = header.u16();
  if (header.failed || count == 0 || sectorBytes < 2 || record.size() % sectorBytes != 0) return false;
  // The array holds the sequence number and one saved pair of bytes per sector, for every
  // sector: a count that leaves sectors out would let their torn ends pass unjudged.
  if (static_cast<size_t>(count - 1) != record.size() / sectorBytes) return false;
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

bool applyFixups(std::span<std::byte> record, size_t sectorBytes) {
  if (!fixupsMatch(record, sectorBytes)) return false;
  byteReader header(record);
  header.skip(4);
  size_t arrayAt = header.u16();
  uint16_t count = header.u16();
  // The saved pairs follow the sequence number; an array cut short by the record keeps the
  // sectors it has no pair for as they are.
  for (size_t i = 1; i < count && arrayAt + 2 * i + 2 <= record.size(); i++) {
    record[i * sectorBytes - 2] = record[arrayAt + 2 * i];
    record[i * sectorBytes - 1] = record[arrayAt + 2 * i + 1];
  }
  return true;
}

ntfsRecordLayout recordLayout(std::span<const std::byte> record) {
  ntfsRecordLayout out;
  byteReader header(record);
  header.skip(20);
  size_t at = header.u16();
  out.flags = header.u16();
  if (header.failed) return out;
  // Each attribute is at least a header long, so the walk ends within the record.
  while (at + attributeHeader <= record.size()) {
    byteReader a(record.subspan(at));
    ntfsAttribute attr;
    attr.type = a.u32();
    if (attr.type == endMarker) {
      out.whole = true;
      break;
    }
    uint32_t length = a.u32();
    if (length < attributeHeader || length > record.size() - at) break;
    auto body = record.subspan(at, length);
    byteReader b(body);
    b.skip(8);
    attr.resident = b.u8() == 0;
    uint8_t nameUnits = b.u8();
    uint16_t nameAt = b.u16();
    attr.flags = b.u16();
    attr.id = b.u16();
    if (attr.resident) {
      attr.size = b.u32();
      uint16_t valueAt = b.u16();
      if (valueAt + static_cast<uint64_t>(attr.size) > length) break;
    } else {
      attr.firstVcn = b.u64();
      b.skip(8 + 2 + 2 + 4 + 8);  // last VCN, runs' place, compression, padding, allocated size
      attr.size = static_cast<int64_t>(b.u64() & INT64_MAX);
      attr.valid = static_cast<int64_t>(b.u64() & INT64_MAX);
    }
    if (b.failed || nameAt + 2 * size_t{nameUnits} > length) break;
    if (nameUnits > 0) {
      std::u16string name(nameUnits, u'\0');
      byteReader n(body.subspan(nameAt, 2 * size_t{nameUnits}));
      for (auto& c : name) c = static_cast<char16_t>(n.u16());
      attr.name = narrow(name);
    }
    out.attributes.push_back(std::move(attr));
    at += length;
  }
  return out;
}
