#include "base/isotime.h"

namespace {

// Reads the text from left to right; every look is bounded by its end.
struct cursor {
  std::string_view text;
  size_t at = 0;

  bool done() const { return at == text.size(); }
  bool next(char c) const { return at < text.size() && text[at] == c; }
  bool take(char c) {
    if (!next(c)) return false;
    ++at;
    return true;
  }
  bool digitNext() const { return at < text.size() && text[at] >= '0' && text[at] <= '9'; }
  // Exactly n digits, as a number.
  std::optional<int> number(size_t n) {
    if (text.size() - at < n) return std::nullopt;
    int v = 0;
    for (size_t i = 0; i < n; ++i) {
      char c = text[at + i];
      if (c < '0' || c > '9') return std::nullopt;
      v = v * 10 + (c - '0');
    }
    at += n;
    return v;
  }
};

constexpr int64_t ticksPerSecond = 10'000'000;

}  // namespace

int64_t isoTime::secondsSince1970() const {
  using namespace std::chrono;
  int64_t days = sys_days(date).time_since_epoch().count();
  return days * 86400 + hour * 3600 + minute * 60 + second - offsetSeconds;
}

std::optional<isoTime> readIsoTime(std::string_view text) {
  using namespace std::chrono;
  cursor c{text};
  isoTime t;
  auto y = c.number(4);
  if (!y || !c.take('-')) return std::nullopt;
  auto mo = c.number(2);
  if (!mo || !c.take('-')) return std::nullopt;
  auto d = c.number(2);
  if (!d) return std::nullopt;
  t.date = year_month_day{year(*y), month(static_cast<unsigned>(*mo)), day(static_cast<unsigned>(*d))};
  if (!t.date.ok()) return std::nullopt;
  if (c.done()) return t;

  if (!c.next('T') && !c.next(' ')) return std::nullopt;
  t.between = c.text[c.at++];
  t.clock = true;
  auto h = c.number(2);
  if (!h || *h > 23 || !c.take(':')) return std::nullopt;
  auto mi = c.number(2);
  if (!mi || *mi > 59) return std::nullopt;
  t.hour = *h;
  t.minute = *mi;
  if (c.take(':')) {
    auto s = c.number(2);
    if (!s || *s > 60) return std::nullopt;
    t.second = *s;
    t.seconds = true;
    if (c.next('.') || c.next(',')) {
      t.fractionMark = c.text[c.at++];
      if (!c.digitNext()) return std::nullopt;
      int64_t scale = ticksPerSecond;
      for (; c.digitNext(); ++c.at) {
        scale /= 10;
        t.ticks += (c.text[c.at] - '0') * scale;
      }
    }
  }
  if (c.take('Z')) {
    t.zone = isoZone::utc;
  } else if (c.next('+') || c.next('-')) {
    int sign = c.text[c.at++] == '+' ? 1 : -1;
    auto oh = c.number(2);
    if (!oh || *oh > 23) return std::nullopt;
    t.offsetColon = c.take(':');
    auto om = c.number(2);
    if (!om || *om > 59) return std::nullopt;
    t.zone = isoZone::offset;
    t.offsetSeconds = sign * (*oh * 60 + *om) * 60;
  }
  if (!c.done()) return std::nullopt;
  return t;
}
