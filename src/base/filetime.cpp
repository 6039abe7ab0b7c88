#include "base/filetime.h"

#include <cstdio>
#include <limits>

std::chrono::system_clock::time_point fromFiletime(uint64_t ticks) {
  using namespace std::chrono;
  constexpr int64_t ticksPerSecond = 10'000'000;
  if (ticks == 0 || ticks > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return {};
  int64_t since1970 = static_cast<int64_t>(ticks) - ticksTo1970;
  // Whole seconds and the rest separately, so that the check never overflows itself.
  constexpr int64_t limit = duration_cast<seconds>(system_clock::duration::max()).count() - 1;
  int64_t whole = since1970 / ticksPerSecond;
  if (whole > limit || whole < -limit) return {};
  auto rest = duration_cast<system_clock::duration>(nanoseconds((since1970 % ticksPerSecond) * 100));
  return system_clock::time_point(duration_cast<system_clock::duration>(seconds(whole)) + rest);
}

uint64_t filetimeOf(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  int64_t ticks = duration_cast<nanoseconds>(t.time_since_epoch()).count() / 100 + ticksTo1970;
  return ticks < 0 ? 0 : static_cast<uint64_t>(ticks);
}

std::string filetimeText(uint64_t ticks) {
  if (ticks <= uint64_t{ticksTo1970}) return {};
  return filetimeTextAsIs(ticks);
}

std::string filetimeTextAsIs(uint64_t ticks) {
  using namespace std::chrono;
  constexpr uint64_t ticksPerSecond = 10'000'000;
  // Past the year 9999 only forged data goes, and no calendar text holds it.
  constexpr uint64_t ticksTo10000 = 2650467744000000000ULL;
  if (ticks >= ticksTo10000) return {};
  auto whole = static_cast<int64_t>(ticks / ticksPerSecond);
  sys_days day = sys_days(year(1601) / January / 1) + days(whole / 86400);
  year_month_day date(day);
  int64_t s = whole % 86400;
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02lld:%02lld:%02lld.%07lluZ",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<long long>(s / 3600),
                static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60),
                static_cast<unsigned long long>(ticks % ticksPerSecond));
  return text;
}
