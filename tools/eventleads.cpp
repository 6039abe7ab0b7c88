#include "tools/eventleads.h"

#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>

#include "base/toutf8.h"
#include "base/utf16.h"
#include "collect/readfile.h"
#include "collectors/logs/eventread.h"
#include "collectors/logs/eventrules.h"
#include "engine/run.h"
#include "package/jsonout.h"
#include "sys/file.h"

namespace {

// Exports of a busy security log reach gigabytes; a developer's machine holds one in memory.
constexpr int64_t fileMax = 4LL << 30;
constexpr int folderDepth = 16;

struct replay {
  std::ostream& err;
  std::shared_ptr<run> r = std::make_shared<run>(options{});
  windowsPlace at = placeFrom([](const std::string&) { return std::string(); });
  std::vector<login> logins;  // the rules record them; this tool prints leads only
  int64_t events = 0, kept = 0;
  bool unreadable = false;

  void file(const std::string& path) {
    fileBytes read = small(path, fileMax);
    if (read.err) {
      err << path << ": " << read.err->text() << "\n";
      unreadable = true;
      return;
    }
    std::string text = eventFileText(std::as_bytes(std::span(read.data)));
    int n = 0;
    for (std::string_view xml : eventElements(text)) {
      ++n;
      ++events;
      std::optional<eventMap> e = readEvent(xml);
      if (!e) {
        err << path << ": event " << n << " is not XML that can be read, skipped\n";
        continue;
      }
      if (look(*r, logins, *e, at)) ++kept;
    }
  }

  void walk(const std::string& path, int depth) {
    auto info = statPath(path, true);
    if (!info) {
      err << path << ": " << info.error().text() << "\n";
      unreadable = true;
      return;
    }
    if (!info->directory) return file(path);
    if (depth < 0) return;
    auto names = listFolder(path);
    if (!names) {
      err << path << ": " << names.error().text() << "\n";
      unreadable = true;
      return;
    }
    for (const std::string& name : *names) walk(joinPath(path, name), depth - 1);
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
  for (const std::string& path : paths) run.walk(path, folderDepth);
  std::vector<lead> leads = run.r->leads.sorted();
  out << jsonText(nlohmann::ordered_json(leads));
  out << run.events << " events, " << run.kept << " kept, " << leads.size() << " leads\n";
  return run.unreadable ? 1 : 0;
}
