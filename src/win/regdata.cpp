#include "win/regdata.h"

#include <algorithm>

#include "base/text.h"
#include "base/utf16.h"

// Numbers whose data is shorter than their width have neither text nor number.
static void setNumber(regValue& v, std::span<const std::byte> data, size_t width) {
  if (data.size() < width) return;
  uint64_t n = 0;
  for (size_t i = 0; i < width; ++i)
    n |= static_cast<uint64_t>(std::to_integer<unsigned>(data[i])) << (8 * i);
  v.number = n;
  v.text = std::to_string(n);
}

static std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += "; ";
    out += p;
  }
  return out;
}

regValue decodeValue(std::string name, uint32_t kind, std::span<const std::byte> data) {
  regValue v;
  v.name = std::move(name);
  v.raw.assign(data.begin(), data.end());
  v.kind = kind;
  switch (kind) {
    case regKind::string:
    case regKind::expandString:
      v.text = wide(data);
      break;
    case regKind::multiString:
      v.text = joined(wideList(data));
      break;
    case regKind::dword:
      setNumber(v, data, 4);
      break;
    case regKind::qword:
      setNumber(v, data, 8);
      break;
  }
  return v;
}

// A value that keeps growing while it is read gets this many tries; then it is left out.
constexpr int triesPerValue = 3;

std::map<std::string, regValue> readValues(const regValueAt& valueAt, const regBounds& bounds) {
  std::map<std::string, regValue> values;
  std::vector<std::byte> data(bounds.firstData);
  for (uint32_t index = 0; index < bounds.maxValues; ++index) {
    regAnswer answer = valueAt(index, data);
    for (int tries = 1; answer.code == regMoreData; ++tries) {
      // A buffer that would not grow cannot help (the name, not the data, was too long).
      bool growing = answer.size + bounds.growExtra > data.size();
      if (tries >= triesPerValue || answer.size > bounds.largestValue || !growing) break;
      data = std::vector<std::byte>(answer.size + bounds.growExtra);
      answer = valueAt(index, data);
    }
    if (answer.code == regMoreData) continue;
    if (answer.code != regSuccess) break;
    std::string name = narrow(answer.name);
    regValue value =
        decodeValue(name, answer.kind, std::span(data).first(std::min(answer.size, data.size())));
    values.insert_or_assign(lower(name), std::move(value));
  }
  return values;
}
