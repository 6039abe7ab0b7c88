#include "collectors/host/hostinfo.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "base/stamp.h"
#include "base/text.h"
#include "base/utf16.h"

static std::string buildNumber(const regMap& values) {
  std::string build = regText(values, "currentbuildnumber");
  return build.empty() ? regText(values, "currentbuild") : build;
}

std::string hostVersion(const regMap& values) {
  std::string version = regText(values, "productname");
  for (const char* release : {"displayversion", "releaseid", "csdversion"}) {
    std::string r = regText(values, release);
    if (!r.empty()) {
      version += " " + r;
      break;
    }
  }
  version = trimmed(version);
  // Windows 11 still calls itself Windows 10 in ProductName; only the build tells.
  std::string build = buildNumber(values);
  char* end = nullptr;
  long number = build.empty() ? 0 : std::strtol(build.c_str(), &end, 10);
  if (build.empty() || *end != '\0') number = 0;
  if (number >= 22000) {
    auto at = version.find("Windows 10");
    if (at != std::string::npos) version.replace(at, 10, "Windows 11");
  }
  return version;
}

std::string hostKernel(const regMap& values) {
  return "build " + buildNumber(values) + "." + regText(values, "ubr");
}

std::string zoneText(const std::string& name, long offsetSeconds) {
  return strf("%s (UTC%+.4g)", name.c_str(), static_cast<double>(offsetSeconds) / 3600.0);
}

std::string zoneName(std::span<const char16_t> units) {
  std::u16string_view text(units.data(), units.size());
  return narrow(text.substr(0, text.find(u'\0')));
}

long zoneOffset(long bias, long extraBias) {
  constexpr int64_t day = 24 * 3600;
  int64_t seconds = -(static_cast<int64_t>(bias) + extraBias) * 60;
  return static_cast<long>(std::clamp(seconds, -day, day));
}

std::chrono::system_clock::time_point fromUnixSeconds(uint64_t seconds) {
  using namespace std::chrono;
  constexpr auto limit =
      static_cast<uint64_t>(duration_cast<std::chrono::seconds>(system_clock::duration::max()).count() - 1);
  if (seconds == 0 || seconds > limit) return {};
  return system_clock::time_point(duration_cast<system_clock::duration>(std::chrono::seconds(seconds)));
}

bool listedAddress(const std::string& a) {
  return !startsWith(a, "127.") && a != "::1/128" && !startsWith(a, "fe80");
}

std::string localStamp(std::chrono::system_clock::time_point t, long offsetSeconds) {
  auto shifted = std::chrono::floor<std::chrono::seconds>(t) + std::chrono::seconds(offsetSeconds);
  std::tm tm = utcFields(shifted);
  char when[32];
  std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S", &tm);
  if (offsetSeconds == 0) return std::string(when) + "Z";
  long a = offsetSeconds < 0 ? -offsetSeconds : offsetSeconds;
  return strf("%s%c%02ld:%02ld", when, offsetSeconds < 0 ? '-' : '+', a / 3600, a / 60 % 60);
}
