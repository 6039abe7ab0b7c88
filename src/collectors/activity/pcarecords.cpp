#include "collectors/activity/pcarecords.h"

#include "base/filetime.h"
#include "base/text.h"

std::vector<pcaLaunch> pcaRecords(const pcaFile& f, std::string_view source) {
  std::vector<pcaLaunch> out;
  out.reserve(f.entries.size());
  for (const pcaEntry& e : f.entries)
    out.push_back(pcaLaunch{e.path, filetimeText(e.time), std::string(source), e.description, e.vendor,
                            e.version, e.exitCode});
  return out;
}
