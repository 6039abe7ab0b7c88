#include "base/filetime.h"

#include <limits>

std::chrono::system_clock::time_point fromFiletime(uint64_t ticks) {
  using namespace std::chrono;
  constexpr int64_t ticksTo1970 = 116444736000000000LL;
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
