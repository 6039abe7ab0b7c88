#include "collectors/files/ntfsrules.h"

#include <algorithm>

#include "access/ntfspaths.h"
#include "collectors/files/filerules.h"

namespace {

uint64_t newest(const ntfsTimes& t) { return std::max({t.created, t.modified, t.changed, t.accessed}); }

}  // namespace

uint64_t newestTime(const ntfsEntry& e) {
  uint64_t last = newest(e.standard);
  for (const ntfsName& n : e.names) last = std::max(last, newest(n.times));
  return last;
}

bool creationSetBack(const ntfsEntry& e, uint64_t since) {
  const ntfsName* name = mainName(e);
  if (!name || !programOrScriptName(name->name)) return false;
  uint64_t real = name->times.created;
  // A creation time of 0 (1601) is a time set back as far as it goes, not a missing one.
  return real >= since && e.standard.present && e.standard.created + filetimeDay < real;
}

bool deletedProgram(const ntfsEntry& e, uint64_t since) {
  const ntfsName* name = mainName(e);
  return !e.inUse && !e.extension && name && programOrScriptName(name->name) && newestTime(e) >= since;
}
