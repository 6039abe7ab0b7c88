#pragma once
// What the NTFS library leaves unchecked or keeps to itself in a file table record.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Whether every sector of a record ends with the record's update sequence number, as a
// whole write leaves it. A torn write or a hand that changed the record without knowing
// the scheme leaves a sector that does not, and then the record's lists and runs cannot be
// trusted. A record too short for its own fixup array fails as well, and so does an array
// that does not have one entry for every sector.
bool fixupsMatch(std::span<const std::byte> record, size_t sectorBytes = 512);

// Puts back the two bytes of each sector that the update sequence number stands in for, so
// that values across a sector's end read right; false, changing nothing, where the fixups
// do not match.
bool applyFixups(std::span<std::byte> record, size_t sectorBytes = 512);

// One attribute as its record lists it. The library does not tell an attribute's number or
// the record it lives in; a listing that names attributes as The Sleuth Kit does needs both.
struct ntfsAttribute {
  uint32_t type = 0;
  uint16_t id = 0;   // unique within its record only
  std::string name;  // of a named stream or index ("$I30")
  bool resident = true;
  uint16_t flags = 0;     // compressed 0x0001, encrypted 0x4000, sparse 0x8000
  uint64_t firstVcn = 0;  // where a non-resident piece starts in its stream, in clusters
  int64_t size = 0;       // resident: the value's length; else the stream's size as this piece says
  // Non-resident: the valid data length, past which the stream reads as zeros whatever its
  // clusters hold; as its first piece says.
  int64_t valid = 0;
};

// The header flags of a record (in use 0x01, holds a folder's index 0x02) and its attributes
// in the record's order. The record's fixups must be applied. An attribute whose header,
// name or value does not fit ends the list; those before it stay.
struct ntfsRecordLayout {
  uint16_t flags = 0;
  std::vector<ntfsAttribute> attributes;
  bool whole = false;  // the list ended at the end marker, inside the record
};
ntfsRecordLayout recordLayout(std::span<const std::byte> record);
