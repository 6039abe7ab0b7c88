#include "base/stamp.h"

#include <ctime>

std::string stamp(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  if (year_month_day{floor<days>(t)}.year() <= year{1970}) return {};
  return rfc3339(t);
}

std::string rfc3339(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  auto day = floor<days>(t);
  year_month_day ymd{day};
  if (ymd.year() < year{1} || ymd.year() > year{9999}) return {};
  hh_mm_ss hms{floor<seconds>(t - day)};
  char out[32];
  std::snprintf(out, sizeof out, "%04d-%02u-%02uT%02ld:%02ld:%02lldZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<long>(hms.hours().count()), static_cast<long>(hms.minutes().count()),
                static_cast<long long>(hms.seconds().count()));
  return out;
}

std::tm utcFields(std::chrono::system_clock::time_point t) {
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm fields{};
#ifdef _WIN32
  gmtime_s(&fields, &tt);
#else
  gmtime_r(&tt, &fields);
#endif
  return fields;
}

std::optional<std::tm> localFields(std::chrono::system_clock::time_point t) {
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm fields{};
#ifdef _WIN32
  if (localtime_s(&fields, &tt) != 0) return std::nullopt;
#else
  if (localtime_r(&tt, &fields) == nullptr) return std::nullopt;
#endif
  return fields;
}
