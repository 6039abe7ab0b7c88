#include "engine/run.h"

#include <algorithm>
#include <ctime>

namespace {

bool localTime(std::time_t t, std::tm& out) {
#ifdef _WIN32
  return localtime_s(&out, &t) == 0;
#else
  return localtime_r(&t, &out) != nullptr;
#endif
}

}  // namespace

std::chrono::system_clock::time_point localDaysBefore(std::chrono::system_clock::time_point t, int64_t days) {
  using namespace std::chrono;
  // Far beyond the 3650 days the command line allows; keeps the calendar arithmetic in range.
  days = std::clamp<int64_t>(days, 0, 100'000);
  auto whole = floor<seconds>(t);
  std::tm local{};
  if (localTime(system_clock::to_time_t(whole), local)) {
    local.tm_mday -= static_cast<int>(days);
    local.tm_isdst = -1;
    std::time_t moved = std::mktime(&local);
    if (moved != static_cast<std::time_t>(-1)) return system_clock::from_time_t(moved) + (t - whole);
  }
  return t - days * 24h;
}

run::run(options opts, std::chrono::system_clock::time_point began)
    : o(std::move(opts)), start(began), since(localDaysBefore(began, o.days)) {}
