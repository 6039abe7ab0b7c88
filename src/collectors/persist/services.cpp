#include "collectors/persist/services.h"

#include "base/text.h"
#include "base/toutf8.h"
#include "collect/copy.h"
#include "collect/readfile.h"
#include "collectors/persist/linktext.h"
#include "collectors/persist/startrecord.h"
#include "engine/run.h"
#include "engine/step.h"
#include "package/bundle.h"
#include "sys/file.h"

namespace {

constexpr int64_t startFileKept = 20LL << 20;
constexpr int64_t shortcutRead = 1LL << 20;
constexpr int64_t sshFileKept = 1LL << 20;
constexpr const char* subscriptionsFile = "autoruns/wmi-subscriptions.txt";

}  // namespace

// A stop ends only the walk of the services, which can be long; the few start folders are
// still read, so that a step cut short keeps the starts most often abused. Each file is
// opened by the exact name the listing gave: one whose name has no UTF-8 form, or that the
// usual path rules would change, is a start an attacker may well have chosen.
void startFolders(step& s, const std::vector<startFolder>& folders) {
  for (const startFolder& folder : folders) {
    sysPath where = listedFolder(folder.path);
    auto listing = readFolder(where);
    if (!listing) continue;
    for (const folderEntry& entry : listing->entries) {
      if (entry.infoError || entry.info.directory || lower(entry.name) == "desktop.ini") continue;
      sysPath path = entryPath(where, entry);
      (void)file(s, path, startEntryName(folder.user, entry.name), startFileKept);
      std::string command = path.text;
      if (isShortcut(path.text)) {
        fileBytes link = small(path, shortcutRead);
        if (!link.err) command += " -> " + linkText(std::as_bytes(std::span(link.data)));
      }
      recordAutorun(s, "start folder", folder.path, entry.name, command, folder.user, entry.info.modified);
    }
  }
}

void keepSubscriptions(step& s, const captured& got) {
  if (got.err) s.warn("WMI subscriptions: %s", got.err->text().c_str());
  if (got.output.empty()) return;
  std::string listing = toUTF8(got.output);
  status kept = s.r.b ? s.r.b->bytes(subscriptionsFile, listing) : fail("no package is open");
  if (!kept) s.warn("%s", kept.error().text().c_str());
  for (const std::string& value : consumerValues(listing)) {
    recordAutorun(s, "WMI subscription", subscriptionsFile, "consumer", value, "", {});
    s.r.leads.add("high", "Program that Windows starts on an event (WMI)",
                  "A favourite hiding place. Some management products use it too.", subscriptionsFile, value);
  }
}

void sshFiles(step& s, const std::vector<fileCopy>& copies) {
  for (const fileCopy& c : copies) (void)file(s, c.path, c.entry, sshFileKept);
}
