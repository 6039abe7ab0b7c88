#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "collect/primitives.h"
#include "collectors/eventxml.h"
#include "collectors/logs/eventfiles.h"
#include "collectors/logs/events.h"
#include "win/profiles.h"

namespace {

using list = std::vector<std::string>;

list leftovers(const std::string& folder) {
  list names;
  for (const std::string& name : listFolder(folder).value_or(list{}))
    if (name.starts_with(".events-")) names.push_back(name);
  return names;
}

}  // namespace

// Wine has the event log functions only as stubs: EvtExportLog fails with 120 and EvtQuery
// gives nothing (EvtRender would crash). Both steps must end as on a Windows without them.
TEST(StepEventFiles, WithTheStubsOfWineOneNoteAndNoFolderLeft) {
  collection c;
  stepEventFiles(*c.s);
  EXPECT_EQ(c.notes(), list{"this Windows version has no event log functions"});
  EXPECT_EQ(c.s->notes().found, "");
  EXPECT_EQ(leftovers(c.out.path()), list{});
  EXPECT_TRUE(c.entryNames().empty());
}

TEST(StepEvents, WithTheStubsOfWineNoNoteNoTextNoFile) {
  collection c;
  stepEvents(*c.s);
  EXPECT_TRUE(c.notes().empty());
  EXPECT_EQ(c.s->notes().found, "");
  EXPECT_TRUE(c.entryNames().empty());
  EXPECT_TRUE(c.r->closeRecords().ai.empty());
}

// The export itself is a seam (Wine lacks EvtExportLog); the folder next to the package,
// the live file names and the copies are Windows' own.
TEST(CollectEventFiles, ExportsAndLiveCopiesOnWindowsPaths) {
  collection c;
  std::string logs = c.folder("winevt/Logs");
  c.put("winevt/Logs/Microsoft-Windows-Sysmon%4Operational.evtx", "live sysmon log");
  list targets;
  exportCall exporter = [&](const std::string& channel, const std::string&,
                            const std::string& target) -> status {
    targets.push_back(target);
    if (channel == "Microsoft-Windows-Sysmon/Operational")
      return std::unexpected(error{{}, {}, 5, "Access is denied"});
    if (channel != "Microsoft-Windows-PowerShell/Operational")
      return std::unexpected(error{{}, {}, 15007, "none"});
    auto f = osFile::createNew(target);
    if (!f) return std::unexpected(f.error());
    return f->writeAll(asBytes(std::string(70000, 'E')));
  };
  collectEventFiles(*c.s, {logs, exporter, [](const std::string&) { return int64_t{-1}; }});
  EXPECT_EQ(c.notes(), list{"Microsoft-Windows-Sysmon/Operational: Access is denied"});
  EXPECT_EQ(c.s->notes().found, "2 logs");
  ASSERT_FALSE(targets.empty());
  EXPECT_TRUE(targets[0].starts_with(c.out.path() + "\\.events-")) << targets[0];
  EXPECT_EQ(leftovers(c.out.path()), list{});
  EXPECT_EQ(c.entryNames(), (list{"events/Microsoft-Windows-PowerShell_Operational.evtx",
                                  "events/Microsoft-Windows-Sysmon/Operational.evtx"}));
}

TEST(ReadEvent, TheAccountOfTheEventIsLookedUp) {
  std::string system = sidName("S-1-5-18");
  ASSERT_NE(system, "S-1-5-18");
  auto e = readEvent(eventXML({.sid = "S-1-5-18"}), sidName);
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ((*e)["User"], system);
}
