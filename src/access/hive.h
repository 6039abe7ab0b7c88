#pragma once
// A registry hive file read from memory through libregf: keys found by path, their subkeys'
// names, last written times and values. The file came from the examined machine, so every
// list is capped and each cap that bites leaves a note.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "access/hivelog.h"
#include "base/error.h"

constexpr size_t hiveSubkeysMax = 100000;
constexpr size_t hiveValuesMax = 10000;
constexpr size_t hiveValueBytesMax = 1 << 20;
// Deeper than any path Windows allows (512 levels), so a longer one is damage or a loop.
constexpr size_t hivePathDepthMax = 512;

struct hiveValue {
  std::string name;   // empty for the key's default value
  uint32_t type = 0;  // REG_SZ, REG_DWORD, ...
  std::vector<std::byte> data;
};

class hiveKey {
 public:
  struct handle;
  explicit hiveKey(std::shared_ptr<handle> h) : key(std::move(h)) {}
  std::string name() const;
  uint64_t lastWritten() const;  // FILETIME ticks; 0 when the key does not hold one
  // Up to hiveSubkeysMax names.
  std::vector<std::string> subkeyNames(std::vector<std::string>& notes) const;
  // The subkey of that name, compared without case as Windows does.
  std::optional<hiveKey> subkey(std::string_view name) const;
  // Up to hiveValuesMax values; data longer than hiveValueBytesMax is left empty, with a note.
  std::vector<hiveValue> values(std::vector<std::string>& notes) const;
  std::optional<hiveValue> value(std::string_view name, std::vector<std::string>& notes) const;

 private:
  std::shared_ptr<handle> key;
};

class hive {
 public:
  // Reads `bytes`, which must stay while the hive and its keys are used. An error when they
  // are no hive the library can open.
  static result<hive> open(std::span<const std::byte> bytes);
  // A key by its path below the root, parts split by backslashes and compared without case;
  // the root for an empty path.
  std::optional<hiveKey> key(std::string_view path) const;
  // What was wrong with the file as a whole and was made harmless before it was read.
  const std::vector<std::string>& notes() const;

  struct file;

 private:
  explicit hive(std::shared_ptr<file> f) : opened(std::move(f)) {}
  std::shared_ptr<file> opened;
};

// A hive as Windows would load it: its transaction logs applied to a copy, which the reader
// reads. Held by pointer because the reader keeps pointing into `bytes`.
struct loadedHive {
  std::vector<std::byte> bytes;
  hiveRecovery recovery;
  std::optional<hive> reader;  // nothing when even the recovered bytes are no hive
};

// Copies `primary`, applies `logs` and opens the result; the recovery's notes and why it
// could not be opened go to `notes`, each beginning with `name`.
std::unique_ptr<loadedHive> loadHive(std::span<const std::byte> primary,
                                     std::span<const std::vector<std::byte>> logs, const std::string& name,
                                     std::vector<std::string>& notes);
