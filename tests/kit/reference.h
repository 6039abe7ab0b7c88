#pragma once
// Debian's reference readers of Windows artefacts, run beside ours in tests on Linux.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "base/filetime.h"

// What a reference reader of Debian prints; nothing where it cannot run, as under Wine.
inline std::optional<std::string> toolOutput(const std::string& command) {
#ifdef _WIN32
  (void)command;
  return std::nullopt;
#else
  FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
  if (!p) return std::nullopt;
  std::string all;
  char buf[65536];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) all.append(buf, n);
  if (pclose(p) != 0) return std::nullopt;
  return all;
#endif
}

// A time as libyal's tools print it, "May 28, 2022 20:51:42.444918000 UTC", as FILETIME
// ticks; 0 for "Not set (0)".
inline int64_t libyalToolTime(std::string_view text) {
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char month[4] = {};
  int day = 0, year = 0, h = 0, m = 0, s = 0;
  long nanos = 0;
  if (std::sscanf(std::string(text).c_str(), "%3s %d, %d %d:%d:%d.%ld UTC", month, &day, &year, &h, &m, &s,
                  &nanos) != 7)
    return 0;
  auto at = std::find_if(std::begin(months), std::end(months),
                         [&](const char* n) { return std::string(n) == month; });
  EXPECT_NE(at, std::end(months)) << text;
  using namespace std::chrono;
  sys_days date = year_month_day{std::chrono::year(year), std::chrono::month(unsigned(at - months) + 1),
                                 std::chrono::day(unsigned(day))};
  int64_t seconds =
      duration_cast<std::chrono::seconds>(date.time_since_epoch()).count() + h * 3600 + m * 60 + s;
  return ticksTo1970 + seconds * 10'000'000 + nanos / 100;
}
