#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/run.h"

namespace {

process named(int64_t pid, std::string name) {
  process p;
  p.PID = pid;
  p.Name = std::move(name);
  return p;
}

TEST(Records, PublishedUntilClosedThenLeftOutWithOneNoteAStep) {
  run r(options{});
  EXPECT_TRUE(r.publish("Processes", [](recordLists& l) { l.procs.push_back(named(4, "System")); }));
  r.forAI("Websites", "iis-u_ex.log", "GET /\n");
  std::vector<int64_t> seen;
  r.read([&](const recordLists& l) {
    for (const process& p : l.procs) seen.push_back(p.PID);
  });
  EXPECT_EQ(seen, std::vector<int64_t>{4});

  const recordLists& closed = r.closeRecords();
  EXPECT_EQ(&closed, &r.closeRecords()) << "closing again gives the same lists";
  EXPECT_FALSE(r.publish("Processes", [](recordLists& l) { l.procs.push_back(named(8, "late.exe")); }));
  EXPECT_FALSE(r.publish("Processes", [](recordLists& l) { l.procs.clear(); }));
  r.forAI("Event logs", "events-system.jsonl", "{}\n");
  EXPECT_FALSE(r.publish("Users and shares", [](recordLists& l) { l.users.push_back({}); }));

  ASSERT_EQ(r.records().procs.size(), 1u);
  EXPECT_EQ(r.records().procs[0].Name, "System");
  ASSERT_EQ(r.records().ai.size(), 1u);
  EXPECT_EQ(r.records().ai[0].name, "iis-u_ex.log");
  EXPECT_TRUE(r.records().users.empty());
  EXPECT_EQ(r.lateNotes(),
            (std::vector<std::string>{"Processes ended after its time; its records were left out",
                                      "Event logs ended after its time; its records were left out",
                                      "Users and shares ended after its time; its records were left out"}));
}

// Reading without the lock is only sound once nothing can publish; before that it is a fault
// of the caller, caught here rather than as a rare crash in a report.
TEST(Records, ReadingUnlockedBeforeClosingIsRefused) {
  run r(options{});
  EXPECT_THROW((void)r.records(), std::logic_error);
  r.closeRecords();
  EXPECT_NO_THROW((void)r.records());
}

}  // namespace
