#pragma once
// One registry value and the decoding of its data into text and number. Portable: the
// data comes from the examined machine and is judged the same way in native tests.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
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

// The value with its text and number filled from the data by its kind.
regValue decodeValue(std::string name, uint32_t kind, std::span<const std::byte> data);

// The limits that keep a hostile or damaged key from exhausting memory or time.
struct regBounds {
  uint32_t nameUnits = 16'400;             // value name buffer, UTF-16 units; longer than any name
  size_t firstData = 64 * 1024;            // data buffer at the start
  size_t growExtra = 1024;                 // added to the needed size when the buffer grows
  size_t largestValue = 16 * 1024 * 1024;  // values needing more are left out
  uint32_t maxValues = 20'000;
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

// All values of one key by lower-cased name, asked one index after the other: one buffer
// serves all values and grows only for a value that needs it; values needing more than
// the bound are left out and the next ones still read; the first other failure (the end
// of the values included) ends the enumeration, keeping what was read.
std::map<std::string, regValue> readValues(const regValueAt& valueAt, const regBounds& bounds = {});
