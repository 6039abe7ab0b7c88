#pragma once
// A registry hive as Windows would load it: when the primary file was copied while the system
// still had writes in its transaction logs (.LOG1, .LOG2), those writes are applied here to a
// copy in memory, so what the last minutes of the machine wrote is read too. The file as
// collected stays as it was; only the caller's copy changes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

constexpr size_t hiveBaseBlockBytes = 4096;
constexpr size_t hivePageBytes = 4096;
constexpr size_t hiveLogHeaderBytes = 512;
// Windows keeps a hive far below this; a log that would grow one past it is lying.
constexpr uint64_t hiveBytesMax = uint64_t{2} << 30;

struct hiveRecovery {
  bool dirty = false;     // the base block said the file was copied in the middle of a write
  int applied = 0;        // log entries applied
  uint32_t sequence = 0;  // the sequence number the hive has now (of the last entry applied)
  std::vector<std::string> notes;
};

// The base block's checksum: the 127 double words before it, combined by exclusive or.
uint32_t hiveChecksum(std::span<const std::byte> baseBlock);

// Marvin32 as the log entries' hashes use it, with their seed.
uint64_t marvin32(std::span<const std::byte> data, uint64_t seed = 0x82EF4D887A4E55C5);

// Applies the logs (each a whole .LOG1 or .LOG2 file; empty when missing) to `hive`, the
// primary file's bytes, when its base block says it is dirty. Entries are taken in sequence
// order across the logs from the first that is not older than the hive, and stop at the first
// that breaks the sequence, fails its hash or lies about its size or its pages; what was
// applied before stays. The hive never grows past `limit` bytes.
hiveRecovery applyHiveLogs(std::vector<std::byte>& hive, std::span<const std::vector<std::byte>> logs,
                           uint64_t limit = hiveBytesMax);
