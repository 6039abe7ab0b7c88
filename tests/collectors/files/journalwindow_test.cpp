// The change journal's records of the window, on a journal made from the documented record
// layouts: ntfs-3g keeps no journal, so no test volume has one.
#include "collectors/files/journalwindow.h"

#include <gtest/gtest.h>

#include "base/filetime.h"
#include "base/spansource.h"
#include "collect/primitives.h"
#include "kit/usnrecords.h"

namespace {

constexpr uint64_t day = 864'000'000'000ULL;
constexpr uint64_t windowStart = 134000000000000000ULL;
constexpr uint32_t create = 0x100, remove = 0x200, renameNew = 0x2000, close = 0x80000000;

uint64_t ref(uint64_t entry, uint64_t sequence) { return entry | sequence << 48; }

TEST(journalWindow, keepsTheWindowsRecordsWithTheirPathsAndRaisesDeletedPrograms) {
  ntfsPathBook paths;
  auto folder = [&](uint64_t index, uint16_t sequence, uint64_t parent, const char* name) {
    ntfsEntry e;
    e.index = index;
    e.sequence = sequence;
    e.inUse = true;
    e.names.push_back({name, parent, static_cast<uint16_t>(parent == 5 ? 5 : 1), 1, {}});
    paths.add(e);
  };
  folder(5, 5, 5, ".");
  folder(40, 1, 5, "Tools");

  std::vector<std::byte> journal;
  auto add = [&](const usnSpec& s) {
    auto b = usnRecordBytes(s);
    journal.insert(journal.end(), b.begin(), b.end());
  };
  add({.name = u"old.exe",
       .time = windowStart - day,
       .ref = ref(90, 1),
       .parentRef = ref(40, 1),
       .reasons = remove});
  add({.name = u"wiper.exe",
       .time = windowStart + 10,
       .ref = ref(91, 2),
       .parentRef = ref(40, 1),
       .reasons = create});
  add({.major = 3,
       .name = u"notes.txt",
       .time = windowStart + 20,
       .ref = ref(92, 1),
       .parentRef = ref(5, 5),
       .reasons = renameNew | close});
  add({.name = u"wiper.exe",
       .time = windowStart + 30,
       .ref = ref(91, 2),
       .parentRef = ref(40, 1),
       .reasons = remove | close});
  add({.name = u"lost.ps1",
       .time = windowStart + 40,
       .ref = ref(93, 1),
       .parentRef = ref(40, 7),  // reused
       .reasons = remove | close});
  add({.name = u"gone.txt",
       .time = windowStart + 50,
       .ref = ref(94, 1),
       .parentRef = ref(40, 1),
       .reasons = remove});

  collection c;
  c.r->since = fromFiletime(windowStart);
  spanSource in(journal);
  EXPECT_EQ(readJournalWindow(*c.s, in, 0, paths, "C:"), 5u);
  EXPECT_EQ(c.notes(), std::vector<std::string>{});

  auto rows = jsonLines(c.packaged()["ntfs/usn.jsonl"]);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].dump(), nlohmann::json({{"time", filetimeText(windowStart + 10)},
                                            {"path", "C:\\Tools\\wiper.exe"},
                                            {"reasons", {"file create"}},
                                            {"entry", 91},
                                            {"sequence", 2}})
                                .dump());
  EXPECT_EQ(rows[1]["path"], "C:\\notes.txt");
  EXPECT_EQ(rows[1]["reasons"], nlohmann::json({"rename new name", "close"}));
  EXPECT_EQ(rows[3]["path"], "C:\\$OrphanFiles\\lost.ps1");
  EXPECT_EQ(
      leadLines(*c.r),
      (std::vector<std::string>{
          "medium | Program deleted in the last days | ntfs/usn.jsonl | C:\\Tools\\wiper.exe, deleted at " +
              filetimeText(windowStart + 30),
          "medium | Program deleted in the last days | ntfs/usn.jsonl | C:\\$OrphanFiles\\lost.ps1, deleted "
          "at " +
              filetimeText(windowStart + 40),
      }));
}

}  // namespace
