#include "app/packagename.h"

#include <climits>
#include <cstdint>
#include <ctime>

#include "base/stamp.h"
#include "base/text.h"

static bool safeInName(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '-';
}

std::string hostPart(const std::string& host, const std::string& caseName) {
  std::string raw = caseName.empty() ? host : caseName + "-" + host;
  std::string out;
  bool inRun = false;
  for (char c : raw) {
    if (safeInName(c)) {
      out += c;
      inRun = false;
    } else if (!inRun) {
      out += '_';
      inRun = true;
    }
  }
  size_t first = out.find_first_not_of("_.");
  if (first == std::string::npos) return {};
  size_t last = out.find_last_not_of("_.");
  return out.substr(first, last - first + 1);
}

std::string packageName(const std::string& host, const std::string& caseName,
                        std::chrono::system_clock::time_point start) {
  std::tm utc = utcFields(start);
  char when[32];
  std::strftime(when, sizeof when, "%Y%m%d-%H%M%SZ", &utc);
  return "evidence-" + hostPart(host, caseName) + "-" + when + ".zip";
}

std::optional<std::string> roomProblem(const std::string& folder, int64_t free) {
  if (free == -1 || free >= neededRoom) return std::nullopt;
  return strf("%s has only %lld MB free, 300 MB are needed. Use -out with another disk", folder.c_str(),
              static_cast<long long>(free / MiB));
}

int64_t sizeLimit(int64_t free, int64_t maxMB) {
  // -max has no upper bound of its own; a huge one means no limit but the disk.
  int64_t limit = maxMB > INT64_MAX / MiB ? INT64_MAX : maxMB * MiB;
  if (free > 0 && free - leftRoom < limit) return free - leftRoom;
  return limit;
}

std::string wholeSeconds(std::chrono::nanoseconds d) {
  return durationText(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::round<std::chrono::seconds>(d)));
}
