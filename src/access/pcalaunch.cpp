#include "access/pcalaunch.h"

#include <functional>
#include <optional>
#include <string_view>

#include "base/filetime.h"
#include "base/isotime.h"
#include "base/text.h"
#include "base/toutf8.h"
#include "base/utf16.h"

namespace {

constexpr std::string_view utf8Mark = "\xEF\xBB\xBF";
constexpr size_t generalFields = 9;
constexpr int64_t secondsTo1970 = ticksTo1970 / 10'000'000;

// Code page 1252's characters for the bytes 0x80 to 0x9F; the five it leaves free stay the
// control characters of those numbers, and the bytes from 0xA0 on are Latin-1's.
constexpr char16_t cp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                     0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string fromCodePage1252(std::string_view line) {
  std::u16string units;
  units.reserve(line.size());
  for (unsigned char c : line) units += c >= 0x80 && c < 0xA0 ? cp1252High[c - 0x80] : char16_t(c);
  return narrow(units);
}

// The file's text. UTF-16 as toUTF8 reads it. Single bytes line by line: UTF-8 where the line
// is valid UTF-8, else the ANSI code page of western Windows (1252), in which the service
// writes the launch list there; a machine with another code page gets the wrong letters
// outside ASCII, never lost lines.
std::string textOf(std::span<const std::byte> bytes) {
  if (looksUTF16(bytes)) return toUTF8(bytes);
  std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::string out;
  out.reserve(all.size());
  while (!all.empty()) {
    size_t end = all.find('\n');
    std::string_view line = all.substr(0, end == std::string_view::npos ? end : end + 1);
    all.remove_prefix(line.size());
    if (validUTF8(line) == line)
      out += line;
    else
      out += fromCodePage1252(line);
  }
  return out;
}

// "2023-05-25 01:20:30.123", UTC, as FILETIME ticks; nothing for any other text.
std::optional<uint64_t> ticksOf(std::string_view text) {
  auto t = readIsoTime(text);
  if (!t || !t->clock || t->between != ' ' || !t->seconds || t->zone != isoZone::none) return std::nullopt;
  int64_t s = t->secondsSince1970();
  if (s <= -secondsTo1970) return std::nullopt;
  return static_cast<uint64_t>(s + secondsTo1970) * 10'000'000 + static_cast<uint64_t>(t->ticks);
}

std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  for (size_t from = 0;;) {
    size_t bar = line.find('|', from);
    out.push_back(line.substr(from, bar == std::string_view::npos ? std::string_view::npos : bar - from));
    if (bar == std::string_view::npos) return out;
    from = bar + 1;
  }
}

using lineReader = std::function<std::optional<pcaEntry>(std::string_view line)>;

// Each line through `read`, within the caps; a line it refuses is counted and the first of them
// named in one note. A file cut at the byte cap loses its last line, which the cut may split.
pcaFile readLines(std::span<const std::byte> bytes, const char* form, const lineReader& read) {
  pcaFile out;
  bool cut = bytes.size() > pcaBytesMax;
  if (cut) {
    out.notes.push_back(
        strf("the file holds %zu bytes, only the first %zu were read", bytes.size(), pcaBytesMax));
    bytes = bytes.first(pcaBytesMax);
  }
  std::string text = textOf(bytes);
  if (startsWith(text, utf8Mark)) text.erase(0, utf8Mark.size());
  std::vector<std::string> lines = trimmedLines(text);
  if (cut && !lines.empty()) lines.pop_back();
  size_t bad = 0, firstBad = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    if (out.entries.size() == pcaEntriesMax) {
      out.notes.push_back(
          strf("more than %zu entries, the rest from line %zu on were not read", pcaEntriesMax, i + 1));
      break;
    }
    if (auto e = read(lines[i])) {
      out.entries.push_back(std::move(*e));
    } else if (bad++ == 0) {
      firstBad = i + 1;
    }
  }
  if (bad)
    out.notes.push_back(strf("%zu lines were not of the form %s and were passed over, the first is line %zu",
                             bad, form, firstBad));
  return out;
}

}  // namespace

pcaFile readPcaLaunchList(std::span<const std::byte> bytes) {
  return readLines(bytes, "path|time", [](std::string_view line) -> std::optional<pcaEntry> {
    size_t bar = line.rfind('|');
    if (bar == std::string_view::npos || bar == 0) return std::nullopt;
    auto ticks = ticksOf(line.substr(bar + 1));
    if (!ticks) return std::nullopt;
    pcaEntry e;
    e.path = std::string(line.substr(0, bar));
    e.time = *ticks;
    return e;
  });
}

pcaFile readPcaGeneralDb(std::span<const std::byte> bytes) {
  return readLines(bytes, "nine fields between '|'", [](std::string_view line) -> std::optional<pcaEntry> {
    std::vector<std::string_view> f = fields(line);
    if (f.size() != generalFields || f[3].empty()) return std::nullopt;
    auto ticks = ticksOf(f[1]);
    if (!ticks) return std::nullopt;
    return pcaEntry{std::string(f[3]), *ticks,
                    std::string(f[0]), std::string(f[2]),
                    std::string(f[4]), std::string(f[5]),
                    std::string(f[6]), std::string(f[7]),
                    std::string(f[8])};
  });
}
