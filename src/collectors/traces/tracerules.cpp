#include "collectors/traces/tracerules.h"

#include <algorithm>

#include "base/bytereader.h"
#include "base/filetime.h"
#include "base/stamp.h"
#include "base/text.h"
#include "collect/writable.h"

namespace {

constexpr size_t userAssistSize = 68;
constexpr size_t userAssistTime = 60;
constexpr std::string_view sessionCounter = "HRZR_PGY";  // "UEME_CTL" in ROT13

bool asciiDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string filetime(std::span<const std::byte> bytes) {
  byteReader in(bytes);
  uint64_t ticks = in.u64();
  if (in.failed || ticks >> 32 == 0) return "";
  return stamp(fromFiletime(ticks));
}

std::string rot13(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>('a' + (c - 'a' + 13) % 26);
    else if (c >= 'A' && c <= 'Z')
      c = static_cast<char>('A' + (c - 'A' + 13) % 26);
  }
  return out;
}

std::string drive(std::string_view path, std::string_view driveRoot) {
  constexpr std::string_view device = "\\device\\harddiskvolume";
  if (path.size() <= device.size() || lower(path.substr(0, device.size())) != device)
    return std::string(path);
  size_t at = device.size();
  size_t digits = at;
  while (digits < path.size() && asciiDigit(path[digits])) ++digits;
  if (digits == at || digits >= path.size() || path[digits] != '\\') return std::string(path);
  return std::string(driveRoot) + std::string(path.substr(digits + 1));
}

std::string drive(std::string_view path) { return drive(path, place().driveRoot); }

std::optional<started> activityEntry(const regValue& v, const std::string& user) {
  if (v.kind != regKind::binary || v.name.find('\\') == std::string::npos) return std::nullopt;
  return started{activitySource, v.name, filetime(v.raw), user, 0};
}

std::optional<started> userAssistEntry(const regValue& v, const std::string& user) {
  if (v.raw.size() < userAssistSize || v.name.starts_with(sessionCounter)) return std::nullopt;
  byteReader in(v.raw);
  in.skip(4);
  uint32_t count = in.u32();
  return started{desktopSource, rot13(v.name), filetime(std::span(v.raw).subspan(userAssistTime)), user,
                 count};
}

std::string baseName(std::string_view path) {
  size_t cut = path.find_last_of("\\/");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

bool isPrefetchFile(std::string_view path) {
  std::string name = baseName(path);
  size_t dot = name.rfind('.');
  return dot != std::string::npos && lower(std::string_view(name).substr(dot)) == ".pf";
}

void newestFirst(std::vector<started>& records) {
  std::stable_sort(records.begin(), records.end(),
                   [](const started& a, const started& b) { return a.Time > b.Time; });
}

std::vector<std::string> tempStarts(const std::vector<started>& records, const std::string& since,
                                    const windowsPlace& at) {
  std::vector<std::string> lines;
  for (const started& r : records) {
    if (r.Time.empty() || r.Time < since) continue;
    if (writable(lower(drive(r.Path, at.driveRoot)), at.windows) != "temp") continue;
    lines.push_back(r.Time + " " + r.User + " " + r.Path);
  }
  return lines;
}
