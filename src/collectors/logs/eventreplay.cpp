#include "collectors/logs/eventreplay.h"

#include "base/text.h"
#include "collectors/logs/eventread.h"
#include "collectors/logs/eventrules.h"
#include "engine/run.h"
#include "sys/file.h"

eventReplay::eventReplay(replayNote note)
    : note(std::move(note)),
      r(std::make_shared<run>(options{})),
      at(placeFrom([](const std::string&) { return std::string(); })) {}

void eventReplay::event(std::string_view xml, const std::string& where) { judge(readEvent(xml), where); }

void eventReplay::judge(std::optional<eventMap> e, const std::string& where) {
  ++events;
  if (!e) {
    note(where + " is not XML that can be read, skipped");
    return;
  }
  // The rules record logins for the events files; a replay prints leads only, and a security
  // log of millions of logons must not pile them up.
  if (look(*r, logins, *e, at)) ++kept;
  logins.clear();
}

result<bool> eventReplay::eventLog(source& in, const std::string& where) {
  auto read = readEvtx(
      in,
      [&](const evtxRecord& record) {
        judge(readRecord(record),
              strf("%s: record %llu", where.c_str(), static_cast<unsigned long long>(record.number)));
        return true;
      },
      [&](const std::string& trouble) { note(where + ": " + trouble); });
  if (!read) return std::unexpected(read.error());
  return read->has_value();
}

std::vector<lead> eventReplay::leads() const { return r->leads.sorted(); }

bool forEachFile(const std::string& path, int depth, const std::function<void(const std::string&)>& onFile,
                 const std::function<void(const std::string& path, const error&)>& onError) {
  auto info = statPath(path, true);
  if (!info) {
    onError(path, info.error());
    return false;
  }
  if (!info->directory) {
    onFile(path);
    return true;
  }
  if (depth < 0) return true;
  auto names = listFolder(path);
  if (!names) {
    onError(path, names.error());
    return false;
  }
  bool fine = true;
  for (const std::string& name : *names)
    fine = forEachFile(joinPath(path, name), depth - 1, onFile, onError) && fine;
  return fine;
}
