#include "collectors/files/filewindow.h"

#include <algorithm>
#include <vector>

#include "access/ntfspaths.h"
#include "base/filetime.h"
#include "base/text.h"
#include "collect/sample.h"
#include "collectors/files/cappedlead.h"
#include "collectors/files/ntfsrules.h"
#include "engine/run.h"
#include "engine/step.h"
#include "package/bundle.h"
#include "records/ntfsfile.h"

namespace {

// A busy volume changes tens of thousands of files a day; more than this many records
// would make the file larger than anyone reads, and the newest matter most.
constexpr size_t windowLargest = 100000;
// Second streams looked into for a program; downloaded files carry one each.
constexpr size_t streamsLargest = 200000;

const char* const windowFile = "ntfs/files-window.jsonl";
const char* const tableFile = "ntfs/$MFT";

const char* const setBackTitle = "Program whose creation time was set back";
const char* const setBackWhy =
    "Tools that hide a file set its times back; the name record keeps the real one.";
const char* const streamTitle = "Program hidden in a second stream of a file";
const char* const streamWhy = "Windows shows no second stream in Explorer; programs are hidden there.";

struct streamHit {
  uint64_t entry;
  std::string stream;
  int64_t size;
};

class windowReader {
 public:
  windowReader(step& s, ntfsVolume& volume, const std::string& drive)
      : s(s), volume(volume), drive(drive), since(filetimeOf(s.r.since)) {}

  fileWindow read() {
    uint64_t unreadable = 0;
    for (uint64_t i = 0; i < volume.entryCount(); ++i) {
      if (i % 1024 == 0 && s.over()) break;
      auto e = volume.entry(i);
      if (!e) {
        ++unreadable;
        continue;
      }
      if (e->extension) continue;
      book.add(*e);
      look(*e);
    }
    if (unreadable)
      s.warn("%llu entries of the file table could not be read", static_cast<unsigned long long>(unreadable));
    size_t kept = write();
    return {kept, std::move(book)};
  }

 private:
  void look(const ntfsEntry& e) {
    if (newestTime(e) >= since) keep(e);
    if (creationSetBack(e, since)) setBack.add(e);
    if (deletedProgram(e, since)) deleted.add(e);
    if (e.inUse)
      for (const std::string& stream : e.streams) lookIntoStream(e, stream);
  }

  void keep(const ntfsEntry& e) {
    ++inWindow;
    window.push_back(e);
    // Trimmed to the newest now and then, so that memory stays bounded by twice the cap.
    if (window.size() >= 2 * windowLargest) trim();
  }

  void trim() {
    if (window.size() <= windowLargest) return;
    std::nth_element(window.begin(), window.begin() + windowLargest, window.end(), newerFirst);
    window.resize(windowLargest);
  }

  static bool newerFirst(const ntfsEntry& a, const ntfsEntry& b) {
    uint64_t ta = newestTime(a), tb = newestTime(b);
    return ta != tb ? ta > tb : a.index < b.index;
  }

  void lookIntoStream(const ntfsEntry& e, const std::string& stream) {
    if (streamsSeen++ >= streamsLargest) return;
    auto data = volume.data(e.index, stream);
    if (!data) return;
    std::byte head[2];
    readResult r = (*data)->read(head);
    if (r.n == 1 && !r.err) r.n += (*data)->read(std::span(head).subspan(1)).n;
    if (r.n != 2 || head[0] != std::byte{'M'} || head[1] != std::byte{'Z'}) return;
    hidden.add({e.index, stream, (*data)->size()});
  }

  std::string pathOf(uint64_t entry) const { return drive + "\\" + book.path(entry, '\\'); }

  ntfsFile record(const ntfsEntry& e) const {
    ntfsFile f;
    f.Path = pathOf(e.index);
    f.Entry = e.index;
    f.Sequence = e.sequence;
    f.Size = e.size;
    if (e.standard.present) {
      f.Created = filetimeTextAsIs(e.standard.created);
      f.Modified = filetimeTextAsIs(e.standard.modified);
      f.Changed = filetimeTextAsIs(e.standard.changed);
      f.Accessed = filetimeTextAsIs(e.standard.accessed);
    }
    if (const ntfsName* n = mainName(e)) {
      f.NameCreated = filetimeTextAsIs(n->times.created);
      f.NameModified = filetimeTextAsIs(n->times.modified);
      f.NameChanged = filetimeTextAsIs(n->times.changed);
      f.NameAccessed = filetimeTextAsIs(n->times.accessed);
    }
    f.InUse = e.inUse;
    f.Streams = e.streams;
    return f;
  }

  size_t write() {
    trim();
    std::sort(window.begin(), window.end(), newerFirst);
    if (inWindow > window.size())
      s.warn("%zu entries of the file table fall in the time window; the newest %zu are kept", inWindow,
             window.size());
    std::vector<ntfsFile> records;
    records.reserve(window.size());
    for (const ntfsEntry& e : window) records.push_back(record(e));
    if (!records.empty())
      if (auto written = s.r.b->lines(windowFile, records); !written)
        s.warn("%s: %s", windowFile, written.error().text().c_str());

    raiseCapped(s, "medium", setBackTitle, setBackWhy, windowFile, setBack, [&](const ntfsEntry& e) {
      return strf("%s, created %s by its record, %s by its name", pathOf(e.index).c_str(),
                  filetimeTextAsIs(e.standard.created).c_str(),
                  filetimeTextAsIs(mainName(e)->times.created).c_str());
    });
    raiseCapped(s, "high", streamTitle, streamWhy, tableFile, hidden, [&](const streamHit& h) {
      std::string path = pathOf(h.entry);
      sampleStream(h, path);
      return strf("%s:%s, %lld KB", path.c_str(), h.stream.c_str(), static_cast<long long>(h.size / 1024));
    });
    raiseCapped(s, "medium", deletedProgramTitle, deletedProgramWhy, windowFile, deleted,
                [&](const ntfsEntry& e) {
                  return strf("%s, deleted after %s", pathOf(e.index).c_str(),
                              filetimeTextAsIs(newestTime(e)).c_str());
                });
    return inWindow;
  }

  void sampleStream(const streamHit& h, const std::string& path) {
    auto data = volume.data(h.entry, h.stream);
    if (!data) return;
    std::string name = path.substr(path.find_last_of('\\') + 1);
    std::string where = path + ":" + h.stream;
    sampleData(s, where, std::move(*data), h.size, where, "stream-" + name + "-" + h.stream);
  }

  step& s;
  ntfsVolume& volume;
  std::string drive;
  uint64_t since;
  ntfsPathBook book;
  std::vector<ntfsEntry> window;
  size_t inWindow = 0;
  size_t streamsSeen = 0;
  capped<ntfsEntry> setBack, deleted;
  capped<streamHit> hidden;
};

}  // namespace

fileWindow readFileWindow(step& s, ntfsVolume& volume, const std::string& drive) {
  return windowReader(s, volume, drive).read();
}
