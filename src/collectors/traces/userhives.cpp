#include "collectors/traces/userhives.h"

#include "access/hive.h"
#include "base/text.h"
#include "collectors/traces/tracerules.h"
#include "win/regdata.h"

namespace {

constexpr std::string_view userAssistKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\UserAssist";
constexpr const char* activityKeys[] = {"Services\\bam\\State\\UserSettings", "Services\\bam\\UserSettings"};

template <class Entry>
void eachValue(const hiveKey& key, std::vector<std::string>& notes, Entry entry) {
  for (auto& v : key.values(notes)) entry(decodeValue(v.name, v.type, v.data));
}

}  // namespace

std::vector<started> userAssistFromHive(std::span<const std::byte> ntuser,
                                        std::span<const std::vector<std::byte>> logs, const std::string& user,
                                        std::vector<std::string>& notes) {
  std::vector<started> out;
  auto loaded = loadHive(ntuser, logs, "NTUSER.DAT of " + user, notes);
  if (!loaded->reader) return out;
  auto assist = loaded->reader->key(userAssistKey);
  if (!assist) return out;
  for (auto& guid : assist->subkeyNames(notes)) {
    auto count = loaded->reader->key(std::string(userAssistKey) + "\\" + guid + "\\Count");
    if (!count) continue;
    eachValue(*count, notes, [&](const regValue& v) {
      if (auto s = userAssistEntry(v, user)) out.push_back(std::move(*s));
    });
  }
  return out;
}

std::vector<started> activityFromHive(std::span<const std::byte> system,
                                      std::span<const std::vector<std::byte>> logs,
                                      std::vector<std::string>& notes) {
  std::vector<started> out;
  auto loaded = loadHive(system, logs, "SYSTEM", notes);
  if (!loaded->reader) return out;
  const hive& h = *loaded->reader;
  uint64_t current = 0;
  if (auto select = h.key("Select"))
    if (auto v = select->value("Current", notes)) current = decodeValue(v->name, v->type, v->data).number;
  if (current == 0 || current > 999) {
    notes.push_back("SYSTEM: Select\\Current does not name a control set");
    return out;
  }
  std::string set = strf("ControlSet%03u", static_cast<unsigned>(current));
  for (const char* place : activityKeys) {
    auto settings = h.key(set + "\\" + place);
    if (!settings) continue;
    for (auto& sid : settings->subkeyNames(notes)) {
      auto k = settings->subkey(sid);
      if (!k) continue;
      eachValue(*k, notes, [&](const regValue& v) {
        if (auto s = activityEntry(v, sid)) out.push_back(std::move(*s));
      });
    }
  }
  return out;
}
