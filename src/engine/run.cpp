#include "engine/run.h"

#include <algorithm>
#include <ctime>

#include "base/stamp.h"

std::chrono::system_clock::time_point localDaysBefore(std::chrono::system_clock::time_point t, int64_t days) {
  using namespace std::chrono;
  // Far beyond the 3650 days the command line allows; keeps the calendar arithmetic in range.
  days = std::clamp<int64_t>(days, 0, 100'000);
  auto whole = floor<seconds>(t);
  if (auto fields = localFields(whole)) {
    std::tm local = *fields;
    local.tm_mday -= static_cast<int>(days);
    local.tm_isdst = -1;
    std::time_t moved = std::mktime(&local);
    if (moved != static_cast<std::time_t>(-1)) return system_clock::from_time_t(moved) + (t - whole);
  }
  return t - days * 24h;
}

run::run(options opts, std::chrono::system_clock::time_point began)
    : o(std::move(opts)), start(began), since(localDaysBefore(began, o.days)) {}

void run::forAI(std::string name, std::string_view data) {
  if (data.empty()) return;
  if (data.size() > aiLogCap) {
    data.remove_prefix(data.size() - aiLogCap);
    // The cut lands inside a line; the folder's reader should start at a whole one.
    if (auto lf = data.find('\n'); lf != std::string_view::npos) data.remove_prefix(lf + 1);
    if (data.empty()) return;  // one overlong line: nothing whole is left
  }
  aiLog kept{std::move(name), std::string(data)};
  std::lock_guard lock(mu);
  ai.push_back(std::move(kept));
}
