#pragma once
// What the NTFS library leaves unchecked in a file table record.

#include <cstddef>
#include <span>

// Whether every sector of a record ends with the record's update sequence number, as a
// whole write leaves it. A torn write or a hand that changed the record without knowing
// the scheme leaves a sector that does not, and then the record's lists and runs cannot be
// trusted. A record too short for its own fixup array fails as well.
bool fixupsMatch(std::span<const std::byte> record, size_t sectorBytes = 512);
