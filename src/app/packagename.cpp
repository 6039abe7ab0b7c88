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

std::optional<std::string> passwordProblem(std::string_view fromEnv) {
  if (fromEnv.empty()) return std::nullopt;
  if (codePoints(validUTF8(fromEnv)) < 12) return "QUILLMOR_PASSWORD needs at least 12 characters";
  if (trimmed(fromEnv) != fromEnv)
    return "QUILLMOR_PASSWORD begins or ends with white space, which open would cut off: set it without "
           "blanks, tabs or line breaks at its ends";
  return std::nullopt;
}

std::string wholeSeconds(std::chrono::nanoseconds d) {
  return durationText(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::round<std::chrono::seconds>(d)));
}

namespace {
bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Past `parts` names from `at` on, each with the separator that ends it.
size_t pastNames(std::string_view p, size_t at, int parts) {
  for (int k = 0; k < parts; ++k) {
    while (at < p.size() && !isSeparator(p[at])) ++at;
    if (at < p.size()) ++at;
  }
  return at;
}

// "E:" and the separator after it, when there is one.
size_t pastDrive(std::string_view p, size_t at) {
  if (p.size() < at + 2 || !isLetter(p[at]) || p[at + 1] != ':') return at;
  return p.size() > at + 2 && isSeparator(p[at + 2]) ? at + 3 : at + 2;
}

// The root at the front of a path with its separator: "E:\", "\\server\share\",
// "\\?\E:\", "\\?\UNC\server\share\" or "\"; the length, 0 when there is none.
size_t rootLength(std::string_view p) {
  auto sep = [&](size_t i) { return i < p.size() && isSeparator(p[i]); };
  if (sep(0) && sep(1) && p.size() >= 4 && (p[2] == '?' || p[2] == '.') && sep(3)) {
    if (p.size() >= 8 && lower(p.substr(4, 3)) == "unc" && sep(7)) return pastNames(p, 8, 2);
    if (size_t drive = pastDrive(p, 4); drive > 4) return drive;
    return pastNames(p, 4, 1);
  }
  if (sep(0) && sep(1)) return pastNames(p, 2, 2);
  if (size_t drive = pastDrive(p, 0); drive > 0) return drive;
  return sep(0) ? 1 : 0;
}
}  // namespace

std::string folderOfFile(std::string_view path) {
  size_t root = rootLength(path);
  size_t cut = path.find_last_of("\\/");
  if (cut == std::string_view::npos || cut < root) return std::string(path.substr(0, root));
  return std::string(path.substr(0, cut));
}
