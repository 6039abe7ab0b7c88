#include "tools/eventleads.h"

#include <cstring>
#include <nlohmann/json.hpp>
#include <ostream>

#include "base/text.h"
#include "base/toutf8.h"
#include "base/utf16.h"
#include "collect/readfile.h"
#include "collectors/logs/eventreplay.h"
#include "package/jsonout.h"
#include "sys/file.h"

namespace {

// Exports of a busy security log reach gigabytes; a developer's machine holds one in memory.
// Event log files stream and have no such bound.
constexpr int64_t fileMax = 4LL << 30;
constexpr int folderDepth = 16;

struct replay {
  std::ostream& err;
  eventReplay events{[this](const std::string& trouble) { err << trouble << "\n"; }};
  bool unreadable = false;

  void cannotRead(const std::string& path, const error& e) {
    err << path << ": " << e.text() << "\n";
    unreadable = true;
  }

  void file(const std::string& path) {
    // An event log file is known by its first bytes, whatever its name.
    auto opened = osFile::openRead(path);
    if (!opened) return cannotRead(path, opened.error());
    auto log = events.eventLog(*opened, path);
    if (!log) return cannotRead(path, log.error());
    if (*log) return;

    fileBytes read = small(path, fileMax);
    if (read.err) return cannotRead(path, *read.err);
    std::string text = eventFileText(std::as_bytes(std::span(read.data)));
    int n = 0;
    for (std::string_view xml : eventElements(text))
      events.event(xml, strf("%s: event %d", path.c_str(), ++n));
  }
};

bool elementEnds(char c) { return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::string eventFileText(std::span<const std::byte> bytes) {
  auto starts = [&](std::initializer_list<unsigned char> mark) {
    if (bytes.size() < mark.size()) return false;
    size_t i = 0;
    for (unsigned char m : mark)
      if (std::to_integer<unsigned char>(bytes[i++]) != m) return false;
    return true;
  };
  if (starts({0xEF, 0xBB, 0xBF})) return toUTF8(bytes.subspan(3));
  if (starts({0xFE, 0xFF})) {
    std::vector<std::byte> swapped(bytes.begin() + 2, bytes.end() - (bytes.size() % 2));
    for (size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
    // wide stops at a zero unit; a file of events holds none that matters.
    std::u16string units(swapped.size() / 2, u'\0');
    std::memcpy(units.data(), swapped.data(), swapped.size());
    return narrow(units);
  }
  return toUTF8(bytes);
}

std::vector<std::string_view> eventElements(std::string_view text) {
  std::vector<std::string_view> found;
  size_t at = 0;
  for (;;) {
    size_t start = text.find("<Event", at);
    if (start == std::string_view::npos) break;
    size_t after = start + 6;
    if (after >= text.size()) break;
    if (!elementEnds(text[after])) {  // <EventData>, <EventID> and the like
      at = after;
      continue;
    }
    size_t close = text.find('>', after);
    size_t end = std::string_view::npos;
    if (close != std::string_view::npos && text[close - 1] == '/') {
      end = close + 1;  // <Event/>
    } else if (size_t tag = text.find("</Event>", after); tag != std::string_view::npos) {
      end = tag + 8;
    } else {
      found.push_back(text.substr(start));
      break;
    }
    found.push_back(text.substr(start, end - start));
    at = end;
  }
  return found;
}

int eventLeads(const std::vector<std::string>& paths, std::ostream& out, std::ostream& err) {
  if (paths.empty()) {
    err << "usage: event-leads <file or folder>...\n";
    return 2;
  }
  replay run{err};
  for (const std::string& path : paths)
    (void)forEachFile(
        path, folderDepth, [&](const std::string& file) { run.file(file); },
        [&](const std::string& where, const error& e) { run.cannotRead(where, e); });
  std::vector<lead> leads = run.events.leads();
  out << jsonText(nlohmann::ordered_json(leads));
  out << run.events.events << " events, " << run.events.kept << " kept, " << leads.size() << " leads\n";
  return run.unreadable ? 1 : 0;
}
