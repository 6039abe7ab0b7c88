#include "collectors/files/journalwindow.h"

#include <deque>

#include "access/usnjournal.h"
#include "base/filetime.h"
#include "base/text.h"
#include "collectors/files/cappedlead.h"
#include "collectors/files/filerules.h"
#include "collectors/files/ntfsrules.h"
#include "package/bundle.h"
#include "records/usnchange.h"

namespace {

// A busy server's journal holds millions of records a week; the latest are kept.
constexpr size_t changesLargest = 200000;
constexpr uint32_t fileDeleted = 0x00000200;  // USN_REASON_FILE_DELETE
const char* const journalFile = "ntfs/usn.jsonl";

}  // namespace

size_t readJournalWindow(step& s, source& journal, int64_t offset, const ntfsPathBook& paths,
                         const std::string& drive) {
  uint64_t since = filetimeOf(s.r.since);
  std::deque<usnChange> changes;
  size_t inWindow = 0;
  capped<usnChange> deleted;
  auto read = readUsnJournal(
      journal, offset,
      [&](const usnRecord& r) {
        if (inWindow % 4096 == 0 && s.over()) return false;
        if (r.time < since) return true;
        ++inWindow;
        usnChange c{filetimeText(r.time),
                    drive + "\\" + paths.pathIn(r.parent, r.parentSequence, r.name, '\\'),
                    usnReasonWords(r.reasons), r.entry, r.sequence};
        if ((r.reasons & fileDeleted) && programOrScriptName(r.name)) deleted.add(c);
        changes.push_back(std::move(c));
        if (changes.size() > changesLargest) changes.pop_front();
        return true;
      },
      [&](const std::string& trouble) { s.warn("%s: %s", journalFile, trouble.c_str()); });
  if (!read) s.warn("%s: %s", journalFile, read.error().text().c_str());
  if (inWindow > changes.size())
    s.warn("%zu records of the change journal fall in the time window; the latest %zu are kept", inWindow,
           changes.size());
  if (!changes.empty())
    if (auto written = s.r.b->lines(journalFile, std::vector<usnChange>(changes.begin(), changes.end()));
        !written)
      s.warn("%s: %s", journalFile, written.error().text().c_str());
  raiseCapped(s, "medium", deletedProgramTitle, deletedProgramWhy, journalFile, deleted,
              [](const usnChange& c) { return strf("%s, deleted at %s", c.Path.c_str(), c.Time.c_str()); });
  return inWindow;
}
