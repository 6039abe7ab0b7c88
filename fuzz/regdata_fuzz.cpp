// Registry values and subkeys as a hostile or damaged key gives them: the decoding of a
// value's kind and bytes, the value loop fed with any answers the system might give, and
// the subkey loop fed with any names. Whatever comes, the texts are valid UTF-8, the
// numbers are the data's, and the loops keep to their bounds of questions and memory.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "base/text.h"
#include "base/utf16.h"
#include "win/regdata.h"

static void check(bool ok) {
  if (!ok) std::abort();
}

static bool cleanText(const std::string& text) {
  return validUTF8(text) == text && text.find('\0') == std::string::npos;
}

static uint64_t littleEndian(std::span<const std::byte> data, size_t width) {
  uint64_t n = 0;
  for (size_t i = 0; i < width; ++i)
    n |= static_cast<uint64_t>(std::to_integer<unsigned>(data[i])) << (8 * i);
  return n;
}

static void decodeOne(uint32_t kind, std::span<const std::byte> data) {
  regValue v = decodeValue("Name", kind, data);
  check(v.name == "Name" && v.kind == kind);
  check(v.raw.size() == data.size() && std::equal(v.raw.begin(), v.raw.end(), data.begin()));
  check(cleanText(v.text));
  size_t width = kind == regKind::dword ? 4 : kind == regKind::qword ? 8 : 0;
  if (width != 0) {
    bool whole = data.size() >= width;
    check(v.number == (whole ? littleEndian(data, width) : 0));
    check(v.text == (whole ? std::to_string(v.number) : ""));
    return;
  }
  check(v.number == 0);
  if (kind == regKind::string || kind == regKind::expandString) {
    check(v.text == wide(data));
  } else if (kind == regKind::multiString) {
    std::string joined;
    for (const auto& item : wideList(data)) joined += (joined.empty() ? "" : "; ") + item;
    check(v.text == joined);
  } else {
    check(v.text.empty());
  }
}

static std::u16string unitsFrom(FuzzedDataProvider& in, size_t most) {
  std::u16string units;
  size_t n = in.ConsumeIntegralInRange<size_t>(0, most);
  for (size_t i = 0; i < n && in.remaining_bytes() >= 2; ++i) units += in.ConsumeIntegral<char16_t>();
  return units;
}

// Small bounds, so that every one of them is reached in a short run.
static regBounds smallBounds() {
  regBounds b;
  b.nameUnits = 64;
  b.firstData = 16;
  b.growExtra = 4;
  b.largestValue = 64;
  b.maxValues = 24;
  b.totalData = 150;
  b.keyNameUnits = 32;
  b.maxKeys = 30;
  return b;
}

static void valueLoop(FuzzedDataProvider& in) {
  const regBounds bounds = smallBounds();
  size_t questions = 0;
  std::vector<std::byte> content;
  auto valueAt = [&](uint32_t index, std::span<std::byte> buf) {
    ++questions;
    check(index < bounds.maxValues);
    check(buf.size() <= std::max(bounds.firstData, bounds.largestValue + bounds.growExtra));
    regAnswer answer;
    switch (in.ConsumeIntegralInRange<int>(0, 5)) {
      case 0:
        answer.code = 259;  // no more values
        return answer;
      case 1:
        answer.code = 5;  // access denied
        return answer;
      case 2:  // more data, with any size, true or not
        answer.code = regMoreData;
        answer.size = in.ConsumeIntegralInRange<size_t>(0, 3 * bounds.largestValue);
        return answer;
      default:  // success, also with a size larger than the buffer it was given
        answer.code = regSuccess;
        answer.name = unitsFrom(in, 8);
        answer.kind = in.ConsumeIntegralInRange<uint32_t>(0, 12);
        answer.size = in.ConsumeBool() ? in.ConsumeIntegralInRange<size_t>(0, buf.size())
                                       : in.ConsumeIntegralInRange<size_t>(0, 2 * bounds.largestValue);
        content = in.ConsumeBytes<std::byte>(std::min(answer.size, buf.size()));
        std::copy(content.begin(), content.end(), buf.begin());
        return answer;
    }
  };
  regValueMap values = readValues(valueAt, bounds);
  // Each index is asked at most three times (the first question and two growths).
  check(questions <= 3 * size_t{bounds.maxValues});
  check(values.size() <= bounds.maxValues);
  size_t total = 0;
  for (const auto& [name, v] : values) {
    check(name == lower(v.name));
    check(validUTF8(v.name) == v.name);
    check(cleanText(v.text));
    check(v.raw.size() <= std::max(bounds.firstData, bounds.largestValue + bounds.growExtra));
    total += v.raw.size() + name.size() + v.name.size();
  }
  check(total <= bounds.totalData);
  check(values.cutAt <= bounds.maxValues);
  check((values.cut == regValueMap::bound::values) == (values.cutAt == bounds.maxValues));
  check(values.leftOut().empty() == (values.skipped == 0 && values.cut == regValueMap::bound::none));
  check(validUTF8(values.leftOut()) == values.leftOut());
}

static void keyLoop(FuzzedDataProvider& in) {
  const regBounds bounds = smallBounds();
  std::vector<std::u16string> given;
  auto keyAt = [&](uint32_t index) {
    check(index < bounds.maxKeys);
    regKeyAnswer answer;
    if (in.ConsumeIntegralInRange<int>(0, 7) == 0) {
      answer.code = 259;
      return answer;
    }
    answer.units = unitsFrom(in, bounds.keyNameUnits);
    answer.written = in.ConsumeIntegral<uint64_t>();
    given.push_back(answer.units);
    return answer;
  };
  std::vector<regSubkey> keys = readKeys(keyAt, bounds);
  check(keys.size() == given.size() && keys.size() <= bounds.maxKeys);
  regPath parent("SOFTWARE\\Parent");
  for (size_t i = 0; i < keys.size(); ++i) {
    check(cleanText(keys[i].name));
    check(keys[i].name == regName(keys[i].units));
    check(std::find(given.begin(), given.end(), keys[i].units) != given.end());
    check(i == 0 || keys[i - 1].name <= keys[i].name);
    check((parent / keys[i]).units() == parent.units() + u"\\" + keys[i].units);
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size >= 4) {
    uint32_t kind = static_cast<uint32_t>(littleEndian(std::as_bytes(std::span(data, 4)), 4));
    // Half the inputs name a kind of those with a text or number form, the rest any number.
    if (kind & 0x80000000u) kind %= 12;
    decodeOne(kind, std::as_bytes(std::span(data + 4, size - 4)));
  }
  FuzzedDataProvider in(data, size);
  if (in.ConsumeBool())
    valueLoop(in);
  else
    keyLoop(in);
  return 0;
}
