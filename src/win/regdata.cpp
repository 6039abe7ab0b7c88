#include "win/regdata.h"

#include <algorithm>

#include "base/filetime.h"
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

regValueMap readValues(const regValueAt& valueAt, const regBounds& bounds) {
  regValueMap values;
  std::vector<std::byte> data(bounds.firstData);
  size_t kept = 0;
  // Past the total only the value that ends it is judged; nothing after it is asked for.
  auto passesTotal = [&](size_t size) { return size > bounds.totalData - std::min(kept, bounds.totalData); };
  uint32_t index = 0;
  for (; index < bounds.maxValues; ++index) {
    regAnswer answer = valueAt(index, data);
    for (int tries = 1; answer.code == regMoreData; ++tries) {
      // A buffer that would not grow cannot help (the name, not the data, was too long).
      bool growing = answer.size + bounds.growExtra > data.size();
      if (tries >= triesPerValue || answer.size > bounds.largestValue || !growing) break;
      if (passesTotal(answer.size)) break;
      data = std::vector<std::byte>(answer.size + bounds.growExtra);
      answer = valueAt(index, data);
    }
    if (answer.code == regMoreData && answer.size <= bounds.largestValue && passesTotal(answer.size)) {
      values.cut = regValueMap::bound::data;
      break;
    }
    if (answer.code == regMoreData) {
      ++values.skipped;
      continue;
    }
    if (answer.code != regSuccess) break;
    size_t size = std::min(answer.size, data.size());
    std::string name = narrow(answer.name);
    if (passesTotal(size + 2 * name.size())) {
      values.cut = regValueMap::bound::data;
      break;
    }
    kept += size + 2 * name.size();
    regValue value = decodeValue(name, answer.kind, std::span(data).first(size));
    values.insert_or_assign(lower(name), std::move(value));
  }
  if (index == bounds.maxValues) values.cut = regValueMap::bound::values;
  if (values.cut != regValueMap::bound::none) values.cutAt = index;
  return values;
}

std::string regValueMap::leftOut() const {
  std::string text;
  if (skipped > 0) text = strf("%u values too large to read left out", skipped);
  if (cut == bound::none) return text;
  if (!text.empty()) text += "; ";
  const char* why =
      cut == bound::values ? "more values than are read from one key" : "more data than is kept from one key";
  return text + strf("only the first %u values read: %s", cutAt, why);
}

std::string regName(std::u16string_view units) {
  std::u16string shown(units);
  std::replace(shown.begin(), shown.end(), u'\0', u'\uFFFD');
  return narrow(shown);
}

std::vector<regSubkey> readKeys(const regKeyAt& keyAt, const regBounds& bounds) {
  std::vector<regSubkey> keys;
  for (uint32_t index = 0; index < bounds.maxKeys; ++index) {
    regKeyAnswer answer = keyAt(index);
    if (answer.code != regSuccess) break;
    std::string name = regName(answer.units);
    keys.push_back({std::move(name), std::move(answer.units), fromFiletime(answer.written)});
  }
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return keys;
}

regPath::regPath(std::string_view text) : units_(u16(text)) {}

regPath regPath::ofUnits(std::u16string units) {
  regPath p;
  p.units_ = std::move(units);
  return p;
}

regPath regPath::joined(std::u16string_view element) const {
  regPath p = *this;
  if (!p.units_.empty()) p.units_ += u'\\';
  p.units_ += element;
  return p;
}

regPath regPath::operator/(const regSubkey& sub) const { return joined(sub.units); }

regPath regPath::operator/(std::string_view text) const { return joined(u16(text)); }

std::string regText(const regMap& values, const std::string& name) {
  auto it = values.find(name);
  return it == values.end() ? std::string() : it->second.text;
}
