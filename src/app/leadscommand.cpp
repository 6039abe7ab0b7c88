#include "app/leadscommand.h"

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "collectors/logs/eventreplay.h"
#include "package/jsonout.h"
#include "sys/environment.h"
#include "sys/file.h"

namespace {

constexpr int folderDepth = 16;

struct leadsRun {
  const openConsole& console;
  eventReplay events{[this](const std::string& trouble) {
    std::fprintf(console.err, "Note: %s\n", printable(trouble).c_str());
  }};
  bool failed = false;

  void trouble(const std::string& text) {
    std::fprintf(console.err, "Error: %s\n", printable(text).c_str());
    failed = true;
  }

  // Every entry of the inner archive that begins as an event log file, whatever its name.
  void package(osFile& file, const std::string& path) {
    fileAccess access(file);
    auto inner = openInner(access, readComment(access), folderOf(path), console);
    if (!inner) return trouble(path + ": " + inner.error().text());
    const zipReader& archive = (*inner)->archive();
    for (size_t i = 0; i < archive.entries().size(); ++i) {
      std::string where = path + ": " + validUTF8(archive.entries()[i].name);
      auto entry = archive.openEntry(i);
      if (!entry) {
        trouble(where + ": " + entry.error().text());
        continue;
      }
      if (auto read = events.eventLog(**entry, where); !read) trouble(where + ": " + read.error().text());
    }
  }

  // A package only when named itself; in a folder only the event log files count.
  void file(const std::string& path, bool named) {
    auto opened = osFile::openRead(path);
    if (!opened) return trouble(opened.error().text());
    auto log = events.eventLog(*opened, path);
    if (!log) return trouble(path + ": " + log.error().text());
    if (*log || !named) return;
    if (endsWith(lower(path), ".zip")) return package(*opened, path);
    trouble(path + " is neither an event log file nor a package");
  }
};

}  // namespace

int leadsCommand(const std::vector<std::string>& args, const openConsole& console) {
  if (args.empty()) {
    std::fputs("Error: usage: quillmor-collect leads <package|file.evtx|folder>...\n", console.err);
    return 2;
  }
  leadsRun run{console};
  for (const std::string& path : args)
    (void)forEachFile(
        path, folderDepth, [&](const std::string& file) { run.file(file, file == path); },
        [&](const std::string& where, const error& e) {
          run.trouble(e.path.empty() ? where + ": " + e.text() : e.text());
        });
  std::vector<lead> leads = run.events.leads();
  std::fputs(jsonText(nlohmann::ordered_json(leads)).c_str(), console.out);
  std::fprintf(console.err, "%lld events, %lld kept, %zu leads\n", static_cast<long long>(run.events.events),
               static_cast<long long>(run.events.kept), leads.size());
  return run.failed ? 2 : 0;
}

int leadsCommand(const std::vector<std::string>& args) {
  openConsole console;
  console.envSecret = envVar("QUILLMOR_PASSWORD");
  return leadsCommand(args, console);
}
