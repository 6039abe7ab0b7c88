#include "collectors/files/filetable.h"

#include "access/ntfs.h"
#include "base/plain.h"
#include "base/text.h"
#include "collectors/files/filewindow.h"
#include "collectors/files/journalwindow.h"
#include "engine/run.h"
#include "engine/step.h"
#include "package/bundle.h"
#include "sys/volume.h"
#include "win/paths.h"

namespace {

constexpr uint64_t fileTableEntry = 0;
constexpr uint64_t logFileEntry = 2;
constexpr const char* journalPath = "$Extend\\$UsnJrnl";
constexpr const char* journalStream = "$J";

bool storeEntry(step& s, ntfsVolume& volume, uint64_t entry, const std::string& source,
                const std::string& name) {
  auto data = volume.data(entry);
  if (!data) {
    s.warn("%s: %s", source.c_str(), plain(data.error()).c_str());
    return false;
  }
  return storeStream(s, std::move(*data), source, name);
}

// The change journal's data begins with a sparse stretch as long as everything it has
// already let go of; only what follows the first allocated byte is kept.
std::string storeJournal(step& s, ntfsVolume& volume, const std::string& device, const std::string& drive,
                         const ntfsPathBook& paths) {
  std::string source = device + "\\" + journalPath + ":" + journalStream;
  auto entry = volume.find(journalPath);
  if (!entry) {
    // A volume without a change journal has nothing to give, as a missing file.
    if (!entry.error().notFound()) s.warn("%s: %s", source.c_str(), plain(entry.error()).c_str());
    return {};
  }
  auto data = volume.data(*entry, journalStream);
  if (!data) {
    if (!data.error().notFound()) s.warn("%s: %s", source.c_str(), plain(data.error()).c_str());
    return {};
  }
  auto first = (*data)->firstAllocated();
  if (!first) {
    s.warn("%s: %s", source.c_str(), plain(first.error()).c_str());
    return {};
  }
  if (auto moved = (*data)->seek(*first); !moved) {
    s.warn("%s: %s", source.c_str(), plain(moved.error()).c_str());
    return {};
  }
  if (!storeStream(s, std::move(*data), source, "ntfs/$J")) return {};
  std::string offset = strf("%lld", static_cast<long long>(*first));
  if (auto written = s.r.b->bytes("ntfs/$J.offset", offset + "\n"); !written)
    s.warn("ntfs/$J.offset: %s", written.error().text().c_str());
  // Read again for its records: the copy went to the package as it was read.
  auto again = volume.data(*entry, journalStream);
  if (!s.over() && again && (*again)->seek(*first)) readJournalWindow(s, **again, *first, paths, drive);
  return offset;
}

}  // namespace

void stepFileTable(step& s) { collectFileTable(s, volumeDevice(place().windows), openVolume); }

void collectFileTable(step& s, const std::string& device, const volumeOpener& open) {
  if (!s.r.b) return;
  auto volume = openRawVolume(device, open);
  if (!volume) {
    s.warn("%s", volume.error().text().c_str());
    return;
  }
  if (!storeEntry(s, **volume, fileTableEntry, device + "\\$MFT", "ntfs/$MFT")) return;
  std::string found = strf("%llu entries", static_cast<unsigned long long>((*volume)->entryCount()));
  // "\\.\C:" is the volume of the drive "C:".
  std::string drive = device.substr(device.size() - 2);
  fileWindow window;
  if (!s.over()) {
    window = readFileWindow(s, **volume, drive);
    found += strf(", %zu in the time window", window.inWindow);
  }
  if (s.r.o.full && !s.over()) {
    storeEntry(s, **volume, logFileEntry, device + "\\$LogFile", "ntfs/$LogFile");
    if (!s.over()) {
      std::string offset = storeJournal(s, **volume, device, drive, window.paths);
      if (!offset.empty()) found += ", change journal from byte " + offset;
    }
  }
  s.say("%s", found.c_str());
}
