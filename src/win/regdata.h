#pragma once
// One registry value and the decoding of its data into text and number. Portable: the
// data comes from the examined machine and is judged the same way in native tests.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Registry type codes that have a text or number form.
namespace regKind {
constexpr uint32_t string = 1;
constexpr uint32_t expandString = 2;
constexpr uint32_t binary = 3;
constexpr uint32_t dword = 4;
constexpr uint32_t multiString = 7;
constexpr uint32_t qword = 11;
}  // namespace regKind

struct regValue {
  std::string name;  // as stored, in its own letter case; empty for the default value
  std::string text;  // strings, lists joined with "; ", numbers in decimal; empty for other kinds
  uint64_t number = 0;
  std::vector<std::byte> raw;  // the data exactly as returned
  uint32_t kind = 0;
  bool operator==(const regValue&) const = default;
};

// Values by lower-cased name, as the collectors look them up.
using regMap = std::map<std::string, regValue>;

// The text of the named value; empty when it is missing.
std::string regText(const regMap& values, const std::string& name);

// The value with its text and number filled from the data by its kind.
regValue decodeValue(std::string name, uint32_t kind, std::span<const std::byte> data);

// The limits that keep a hostile or damaged key from exhausting memory or time.
struct regBounds {
  uint32_t nameUnits = 16'400;             // value name buffer, UTF-16 units; longer than any name
  size_t firstData = 64 * 1024;            // data buffer at the start
  size_t growExtra = 1024;                 // added to the needed size when the buffer grows
  size_t largestValue = 16 * 1024 * 1024;  // values needing more are left out
  uint32_t maxValues = 20'000;
  // Bytes kept from one key, the data of its values and their names (twice: as stored and
  // lower-cased): 20,000 values of up to 16 MiB each, or with names of 16,383 units each,
  // would pass the run's memory ceiling long before the count bound ends the enumeration.
  size_t totalData = 64 * 1024 * 1024;
  uint32_t keyNameUnits = 300;  // subkey name buffer, UTF-16 units
  uint32_t maxKeys = 100'000;
};

// The system's answers while values are enumerated (RegEnumValueW).
constexpr long regSuccess = 0;
constexpr long regMoreData = 234;  // ERROR_MORE_DATA: `size` is the size the data needs

struct regAnswer {
  long code = regSuccess;
  std::u16string name;
  uint32_t kind = 0;
  size_t size = 0;  // bytes placed in the buffer, or needed with regMoreData
};

// Asks for the value at an index with `data` as the data buffer.
using regValueAt = std::function<regAnswer(uint32_t index, std::span<std::byte> data)>;

// The values of one key by lower-cased name (the default value under ""), and what the
// bounds left out, so that a collector can say so in a trouble note.
struct regValueMap : std::map<std::string, regValue> {
  enum class bound { none, values, data };
  uint32_t skipped = 0;     // values left out one by one: larger than largestValue, or never fitting
  bound cut = bound::none;  // the bound that ended the enumeration while values may have remained
  uint32_t cutAt = 0;       // the index from which on values were left out by that bound
  // A short account of what was left out ("" when nothing was), for a trouble note.
  std::string leftOut() const;
};

// All values of one key, asked one index after the other: one buffer serves all values
// and grows only for a value that needs it; values needing more than the bound are left
// out and the next ones still read; the data kept stops at the total bound; the first
// other failure (the end of the values included) ends the enumeration, keeping what was read.
regValueMap readValues(const regValueAt& valueAt, const regBounds& bounds = {});

// A subkey as enumerated. A name may hold NUL units or lone surrogates, which no UTF-8
// text carries back to the system: such a key is opened by its units, or its contents
// could hide from every reader that goes by the text.
struct regSubkey {
  std::string name;      // for display and comparison: NUL units and lone surrogates as U+FFFD
  std::u16string units;  // exactly as the system gave them, of the length it gave
  std::chrono::system_clock::time_point written;
  bool operator==(const regSubkey&) const = default;
};

// The text of a name from the system: NUL units and lone surrogates become U+FFFD.
std::string regName(std::u16string_view units);

// The system's answers while subkeys are enumerated (RegEnumKeyExW).
struct regKeyAnswer {
  long code = regSuccess;
  std::u16string units;  // the name of the length the system gave
  uint64_t written = 0;  // the last write time, 100-ns intervals since 1601
};
using regKeyAt = std::function<regKeyAnswer(uint32_t index)>;

// The subkeys of one key in order of their names (ties in the order listed), up to the
// bound of subkeys; the first failure (the end included) ends the enumeration. Names that
// look alike as text are all kept.
std::vector<regSubkey> readKeys(const regKeyAt& keyAt, const regBounds& bounds = {});

// A registry path below a root key, kept as the UTF-16 units that reach the key. Built
// from UTF-8 text it is what u16 makes of it (NUL characters removed); extended by a
// subkey it takes the subkey's exact units, so that every enumerated key can be opened.
class regPath {
 public:
  regPath() = default;
  regPath(std::string_view text);
  regPath(const char* text) : regPath(std::string_view(text)) {}
  regPath(const std::string& text) : regPath(std::string_view(text)) {}
  static regPath ofUnits(std::u16string units);

  // This path and one more element below it.
  regPath operator/(const regSubkey& sub) const;
  regPath operator/(std::string_view text) const;

  const std::u16string& units() const { return units_; }
  // For messages: NUL units and lone surrogates as U+FFFD.
  std::string text() const { return regName(units_); }
  bool empty() const { return units_.empty(); }

 private:
  regPath joined(std::u16string_view element) const;
  std::u16string units_;
};
