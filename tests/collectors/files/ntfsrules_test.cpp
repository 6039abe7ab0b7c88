#include "collectors/files/ntfsrules.h"

#include <gtest/gtest.h>

namespace {

constexpr uint64_t since = 134000000000000000ULL;  // the start of the time window
constexpr uint64_t hour = filetimeDay / 24;

ntfsEntry file(const char* name, uint64_t standardCreated, uint64_t nameCreated, bool inUse = true) {
  ntfsEntry e;
  e.inUse = inUse;
  e.standard.created = e.standard.modified = e.standard.changed = e.standard.accessed = standardCreated;
  e.standard.present = true;
  ntfsName n{name, 5, 5, 1, {}};
  n.times.created = n.times.modified = n.times.changed = n.times.accessed = nameCreated;
  n.times.present = true;
  e.names.push_back(n);
  return e;
}

TEST(ntfsRules, aCreationSetBackByMoreThanADay) {
  ntfsEntry noStandard = file("tool.exe", 0, since + hour);
  noStandard.standard = {};
  constexpr uint64_t in1969 = 116444735990000000ULL;  // 1969-12-31T23:59:59Z
  struct {
    const char* what;
    ntfsEntry e;
    bool setBack;
  } cases[] = {
      {"two days back", file("tool.exe", since - filetimeDay, since + filetimeDay), true},
      {"a script", file("run.PS1", since - 30 * filetimeDay, since), true},
      {"exactly a day back", file("tool.exe", since, since + filetimeDay), false},
      {"a day and a tick back", file("tool.exe", since - 1, since + filetimeDay), true},
      {"created by its name before the window", file("tool.exe", since - 9 * filetimeDay, since - hour),
       false},
      {"no program", file("notes.txt", since - 9 * filetimeDay, since + hour), false},
      {"set back to 0, the first moment of 1601", file("tool.exe", 0, since + hour), true},
      {"set back to 1969", file("tool.exe", in1969, since + hour), true},
      {"no standard information", noStandard, false},
  };
  for (const auto& c : cases) EXPECT_EQ(creationSetBack(c.e, since), c.setBack) << c.what;
}

TEST(ntfsRules, aProgramDeletedInTheWindow) {
  ntfsEntry extension = file("tool.exe", since, since, false);
  extension.extension = true;
  ntfsEntry lateName = file("tool.exe", since - 9 * filetimeDay, since - 9 * filetimeDay, false);
  lateName.names[0].times.changed = since + hour;  // its newest time is in the name record
  struct {
    const char* what;
    ntfsEntry e;
    bool deleted;
  } cases[] = {
      {"deleted", file("tool.exe", since + hour, since + hour, false), true},
      {"its newest time in the name record", lateName, true},
      {"in use", file("tool.exe", since + hour, since + hour), false},
      {"no program", file("notes.txt", since + hour, since + hour, false), false},
      {"deleted before the window", file("tool.exe", since - hour, since - hour, false), false},
      {"an extension record", extension, false},
  };
  for (const auto& c : cases) EXPECT_EQ(deletedProgram(c.e, since), c.deleted) << c.what;
}

}  // namespace
