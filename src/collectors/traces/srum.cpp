#include "collectors/traces/srum.h"

#include <array>
#include <optional>
#include <unordered_map>

#include "access/esedb.h"
#include "base/filetime.h"
#include "base/sidtext.h"
#include "base/stamp.h"
#include "base/text.h"
#include "base/utf16.h"

namespace {

const char* const idMapTable = "SruDbIdMapTable";
const char* const networkTable = "{973F5D5C-1D90-4944-BE8E-24B94231A174}";
const char* const resourcesTable = "{D10CA2FE-6FCF-4F6D-848E-B2E99266FA89}";
// IdType in the id map: 0 a program's path, 1 a service's name, 2 a packaged app's name (all
// UTF-16), 3 a user's SID in binary.
constexpr int64_t userId = 3;

using idMap = std::unordered_map<int64_t, std::string>;

// A table's columns by name; nothing, with a note, when one of them is missing.
template <size_t n>
std::optional<std::array<int, n>> columnsOf(const esedbTable& t, const std::array<const char*, n>& names,
                                            std::vector<std::string>& notes) {
  std::array<int, n> at{};
  for (size_t i = 0; i < n; ++i) {
    auto c = t.column(names[i]);
    if (!c) {
      notes.push_back(strf("table %s has no column %s; it was not read", t.name().c_str(), names[i]));
      return std::nullopt;
    }
    at[i] = *c;
  }
  return at;
}

std::string idName(std::span<const std::byte> blob, int64_t type) {
  if (type == userId) {
    if (auto sid = sidText(blob)) return *sid;
    return hexText(blob);
  }
  return wide(blob);
}

idMap readIds(esedbDatabase& db, std::vector<std::string>& notes) {
  idMap ids;
  auto t = db.table(idMapTable);
  if (!t) return ids;
  auto cols = columnsOf<3>(*t, {"IdType", "IdIndex", "IdBlob"}, notes);
  if (!cols) return ids;
  auto [typeAt, indexAt, blobAt] = *cols;
  size_t bytes = 0;
  t->each([&](const esedbRecord& r) {
    auto index = r.integer(indexAt);
    if (!index) return true;
    if (ids.size() >= srumIdsMax || bytes >= srumIdBytesMax) {
      notes.push_back(
          strf("the id map holds more than %zu ids or %zu bytes of names; the rest were not read, "
               "and rows that name them give their number",
               srumIdsMax, srumIdBytesMax));
      return false;
    }
    auto blob = r.binary(blobAt);
    std::string name = blob ? idName(*blob, r.integer(typeAt).value_or(-1)) : std::string();
    bytes += name.size();
    ids.insert_or_assign(*index, std::move(name));
    return true;
  });
  return ids;
}

// The common columns of both tables.
struct rowKeys {
  int app, user, time;
};

struct namer {
  const idMap& ids;
  std::string operator()(std::optional<int64_t> id) const {
    if (!id) return {};
    if (auto found = ids.find(*id); found != ids.end()) return found->second;
    return strf("SRUM id %lld", static_cast<long long>(*id));
  }
};

template <class row>
row keyed(const esedbRecord& r, const rowKeys& k, const namer& name) {
  row out;
  out.App = name(r.integer(k.app));
  out.User = name(r.integer(k.user));
  if (auto t = r.oleTime(k.time)) out.Time = stamp(fromFiletime(*t));
  return out;
}

void readNetwork(esedbDatabase& db, const namer& name, const std::function<void(const srumNetwork&)>& each,
                 std::vector<std::string>& notes) {
  auto t = db.table(networkTable);
  if (!t) return;
  auto cols =
      columnsOf<6>(*t, {"AppId", "UserId", "TimeStamp", "BytesSent", "BytesRecvd", "InterfaceLuid"}, notes);
  if (!cols) return;
  auto [app, user, time, sent, received, luid] = *cols;
  t->each([&](const esedbRecord& r) {
    auto out = keyed<srumNetwork>(r, {app, user, time}, name);
    out.BytesSent = r.integer(sent).value_or(0);
    out.BytesReceived = r.integer(received).value_or(0);
    out.InterfaceLuid = r.integer(luid).value_or(0);
    each(out);
    return true;
  });
}

void readResources(esedbDatabase& db, const namer& name,
                   const std::function<void(const srumResources&)>& each, std::vector<std::string>& notes) {
  auto t = db.table(resourcesTable);
  if (!t) return;
  auto cols = columnsOf<7>(*t,
                           {"AppId", "UserId", "TimeStamp", "ForegroundBytesRead", "ForegroundBytesWritten",
                            "BackgroundBytesRead", "BackgroundBytesWritten"},
                           notes);
  if (!cols) return;
  auto [app, user, time, fgRead, fgWritten, bgRead, bgWritten] = *cols;
  t->each([&](const esedbRecord& r) {
    auto out = keyed<srumResources>(r, {app, user, time}, name);
    out.ForegroundBytesRead = r.integer(fgRead).value_or(0);
    out.ForegroundBytesWritten = r.integer(fgWritten).value_or(0);
    out.BackgroundBytesRead = r.integer(bgRead).value_or(0);
    out.BackgroundBytesWritten = r.integer(bgWritten).value_or(0);
    each(out);
    return true;
  });
}

}  // namespace

std::vector<std::string> readSrum(randomAccess& in, const std::function<void(const srumNetwork&)>& network,
                                  const std::function<void(const srumResources&)>& resources) {
  std::vector<std::string> notes;
  esedbNote note = [&](const std::string& n) { notes.push_back(n); };
  auto db = openEsedb(in, note);
  if (!db) {
    notes.push_back("the resource usage database could not be read: " + db.error().text());
    return notes;
  }
  if ((*db)->state() != esedbState::cleanShutdown)
    notes.push_back(
        strf("the resource usage database was not closed cleanly (its header's state is %u, "
             "not 3): what the file holds was read, changes still in its logs are missing",
             static_cast<unsigned>((*db)->state())));
  idMap ids = readIds(**db, notes);
  namer name{ids};
  readNetwork(**db, name, network, notes);
  readResources(**db, name, resources, notes);
  return notes;
}
