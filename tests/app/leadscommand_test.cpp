#include "app/leadscommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/text.h"
#include "kit/commandrun.h"
#include "kit/package.h"
#include "kit/samples.h"
#include "kit/scratch.h"

namespace {

// Real logs of attack techniques.
const std::string samples = sharedFolder("evtx-samples");

commandOutcome runLeads(const std::vector<std::string>& args, const std::string& env,
                        const std::string& typed = "") {
  return runCommand([&](const openConsole& console) { return leadsCommand(args, console); }, env, typed);
}

std::string sample(const std::string& name) {
  std::vector<std::byte> b = readWhole(joinPath(samples, name));
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

}  // namespace

// A package's event log files are known by their first bytes, whatever their names, and give
// the leads that the same files give on disk.
TEST(LeadsCommand, APackageAFileAndAFolder) {
  REQUIRE_SAMPLES(samples);
  scratchFolder dir;
  const std::vector<std::pair<std::string, std::string>> logs = {
      {"a-security.evtx", sample("DE_1102_security_log_cleared.evtx")},
      {"b-system.bin", sample("LM_Remote_Service02_7045.evtx")},
      {"c-defender.evtx", sample("WinDefender_Events_1117_1116_AtomicRedTeam.evtx")}};
  std::vector<testEntry> entries = {{"README.txt", "not a log", {}}};
  ASSERT_TRUE(makeFolder(dir.file("logs")).has_value());
  for (const auto& [name, data] : logs) {
    entries.push_back({"events/" + name, data, {}});
    ASSERT_TRUE(writeSmallFile(joinPath(dir.file("logs"), name), asBytes(data)).has_value());
  }
  makePackage(dir.file("p.zip"), entries);

  commandOutcome fromPackage = runLeads({dir.file("p.zip")}, password);
  commandOutcome fromFolder = runLeads({dir.file("logs")}, "");
  EXPECT_EQ(fromPackage.status, 0) << fromPackage.err;
  EXPECT_EQ(fromFolder.status, 0) << fromFolder.err;
  EXPECT_EQ(fromPackage.err, "126 events, 126 kept, 3 leads\n");
  EXPECT_EQ(fromFolder.err, fromPackage.err);
  EXPECT_EQ(fromPackage.out, fromFolder.out);
  EXPECT_NE(fromPackage.out.find("Event log that was cleared"), std::string::npos) << fromPackage.out;

  // The password typed at the prompt, and one file named alone.
  commandOutcome typed = runLeads({dir.file("p.zip")}, "", std::string(password) + "\n");
  EXPECT_EQ(typed.out.substr(typed.out.find('[')), fromPackage.out);
  commandOutcome one = runLeads({joinPath(dir.file("logs"), "b-system.bin")}, "");
  EXPECT_EQ(one.status, 0);
  EXPECT_EQ(one.err, "3 events, 3 kept, 1 leads\n");
}

TEST(LeadsCommand, WhatCannotBeRead) {
  scratchFolder dir;
  makePackage(dir.file("p.zip"), {{"a.txt", "A", {}}});
  ASSERT_TRUE(writeSmallFile(dir.file("notes.txt"), asBytes("just text")).has_value());
  ASSERT_TRUE(writeSmallFile(dir.file("cut.evtx"), asBytes(std::string("ElfFile\0\1\2", 10))).has_value());
  struct {
    std::vector<std::string> args;
    std::string env, err;
  } cases[] = {
      {{}, "", "Error: usage: quillmor-collect leads <package|file.evtx|folder>...\n"},
      {{dir.file("p.zip")}, "wrong password", "Error: " + dir.file("p.zip") + ": the password is wrong\n"},
      {{dir.file("notes.txt")},
       "",
       "Error: " + dir.file("notes.txt") + " is neither an event log file nor a package\n"},
      {{dir.file("cut.evtx")},
       "",
       "Error: " + dir.file("cut.evtx") + ": the event log file's header ends after 10 of its 4096 bytes\n"},
  };
  for (const auto& c : cases) {
    commandOutcome got = runLeads(c.args, c.env);
    EXPECT_EQ(got.status, 2);
    EXPECT_EQ(got.err.substr(0, c.err.size()), c.err);
    if (!c.args.empty()) {
      EXPECT_EQ(got.out, "[]\n");
    }
  }
  // A folder passes over what is not an event log file without a word.
  commandOutcome folder = runLeads({dir.path()}, "");
  EXPECT_EQ(folder.status, 2);  // the cut file
  EXPECT_EQ(folder.err.find("notes.txt"), std::string::npos) << folder.err;
}
