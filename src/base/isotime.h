#pragma once
// ISO 8601 times as texts from the examined machine and from people write them. One reader
// for all of them, strict about digits and ranges and never reading past its text; each
// caller then says which of the written forms it takes.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

// What follows the clock: nothing (the zone is not said), "Z", or an offset from UTC.
enum class isoZone { none, utc, offset };

struct isoTime {
  std::chrono::year_month_day date;
  bool clock = false;  // a time of day follows the date
  char between = 'T';  // 'T', or the blank that some renderers write
  int hour = 0, minute = 0, second = 0;
  bool seconds = false;   // the seconds are written
  char fractionMark = 0;  // '.', ',' or 0 when no fraction is written
  int64_t ticks = 0;      // the fraction in 100 ns, digits after the seventh cut off
  isoZone zone = isoZone::none;
  bool offsetColon = false;  // +01:00 rather than +0100
  int offsetSeconds = 0;     // east of UTC

  // Whole seconds since 1970 in UTC (negative before it); the fraction is `ticks`.
  int64_t secondsSince1970() const;
};

// YYYY-MM-DD, then perhaps a 'T' or a blank and hh:mm, perhaps :ss (60 for a leap second),
// perhaps a fraction of the second after '.' or ',' with at least one digit, then perhaps
// "Z" or an offset of +hh:mm or +hhmm, and nothing after. Nothing for any other text, for a
// day that does not exist and for a clock or offset out of range.
std::optional<isoTime> readIsoTime(std::string_view text);
