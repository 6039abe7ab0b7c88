#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "base/text.h"
#include "collect/primitives.h"
#include "collectors/host/system.h"
#include "kit/plant.h"

namespace {

// The step's keys, all below the test's planted ones.
struct plantedMachine : plantedViews {
  systemKeys keys() const {
    return {machine.path("Uninstall"), machine.path("USBSTOR"), machine.path("WDigest"), machine.path("Lsa"),
            machine.path("Policies")};
  }
};

}  // namespace

TEST(StepSystem, ReadsProgramsOfBothViewsAndEveryHiveDisksAndSettings) {
  plantedMachine m;
  ASSERT_TRUE(m.machine.ok() && m.machine32.ok() && m.user.ok());
  ASSERT_TRUE(m.machine.text("Uninstall\\AnyDesk", "DisplayName", "AnyDesk"));
  ASSERT_TRUE(m.machine.text("Uninstall\\AnyDesk", "DisplayVersion", "8.0.9"));
  ASSERT_TRUE(m.machine.text("Uninstall\\AnyDesk", "InstallDate", "20240501"));
  ASSERT_TRUE(
      m.machine.text("Uninstall\\KB5034441", "ParentKeyName", "OperatingSystem"));  // no name: no record
  ASSERT_TRUE(m.machine.text("Uninstall\\Tool", "DisplayName", "Tool"));
  ASSERT_TRUE(m.machine32.text("Uninstall\\Tool", "DisplayName", "Tool"));  // both views: two records
  ASSERT_TRUE(m.machine32.text("Uninstall\\Old", "DisplayName", "Old 32-bit tool"));
  ASSERT_TRUE(m.user.text("Uninstall\\Mine", "DisplayName", "Per-user tool"));
  const std::string device = "Disk&Ven_Generic&Prod_Flash_Disk&Rev_8.07";
  ASSERT_TRUE(
      m.machine.text("USBSTOR\\" + device + "\\SER1&0", "FriendlyName", "Generic Flash Disk USB Device"));
  ASSERT_TRUE(m.machine.key("USBSTOR\\" + device + "\\SER2&0"));
  ASSERT_TRUE(m.machine.number("WDigest", "UseLogonCredential", 1));
  ASSERT_TRUE(m.machine.number("Lsa", "DisableRestrictedAdmin", 0));
  ASSERT_TRUE(m.machine.number("Policies", "EnableLUA", 1));

  collection c;
  c.r->host.Version = "Windows 11 Pro 23H2";
  collectSystem(*c.s, m.keys());
  EXPECT_EQ(c.s->notes().found, "Windows 11 Pro 23H2, 5 programs");
  EXPECT_EQ(c.notes(), std::vector<std::string>{});

  std::vector<std::string> leads;
  for (const auto& l : c.r->leads.sorted())
    for (const std::string& evidence : l.Evidence)
      leads.push_back(l.Level + " | " + l.Title + " | " + l.File + " | " + evidence);
  EXPECT_EQ(leads,
            (std::vector<std::string>{
                "high | Windows keeps passwords readable in memory | registry | "
                "HKLM\\SYSTEM\\CurrentControlSet\\Control\\SecurityProviders\\WDigest UseLogonCredential = 1",
                "medium | Remote control software is installed | system/programs.jsonl | AnyDesk 8.0.9, "
                "installed 20240501",
                "medium | Remote desktop accepts password hashes | registry | "
                "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Lsa DisableRestrictedAdmin = 0",
            }));

  auto entries = c.packaged();
  ASSERT_TRUE(entries.contains("system.json"));
  EXPECT_EQ(nlohmann::json::parse(entries["system.json"])["version"], "Windows 11 Pro 23H2");
  std::vector<std::string> names;
  for (const auto& p : jsonLines(entries["system/programs.jsonl"])) {
    names.push_back(p["Name"]);
    ASSERT_EQ(p.size(), 5u) << p.dump();
    if (p["Name"] != "AnyDesk") {
      EXPECT_TRUE(std::regex_match(p["Installed"].get<std::string>(),
                                   std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")))
          << p.dump();
    }
  }
  EXPECT_EQ(names, (std::vector<std::string>{"AnyDesk", "Tool", "Old 32-bit tool", "Tool", "Per-user tool"}));

  auto disks = jsonLines(entries["system/usb-disks.jsonl"]);
  ASSERT_EQ(disks.size(), 2u);
  EXPECT_EQ(disks[0]["device"], device);
  EXPECT_EQ(disks[0]["serial"], "SER1&0");
  EXPECT_EQ(disks[0]["name"], "Generic Flash Disk USB Device");
  EXPECT_EQ(disks[1]["serial"], "SER2&0");
  EXPECT_EQ(disks[1]["name"], "");
  EXPECT_EQ(disks[1].dump().find("{\"device\":"), 0u) << "keys in sorted order";
}

// A key with ten thousand entries is read whole, every entry once.
TEST(StepSystem, ReadsAnUninstallKeyOfTenThousandEntries) {
  plantedMachine m;
  ASSERT_TRUE(m.machine.ok());
  for (int i = 0; i < 10'000; ++i)
    ASSERT_TRUE(m.machine.text(strf("Uninstall\\Entry%05d", i), "DisplayName", strf("Program %05d", i)));
  collection c;
  collectSystem(*c.s, m.keys());
  EXPECT_EQ(c.s->notes().found, ", 10000 programs");
  auto programs = jsonLines(c.packaged()["system/programs.jsonl"]);
  ASSERT_EQ(programs.size(), 10'000u);
  EXPECT_EQ(programs.back()["Name"], "Program 09999");
}

// Nothing planted: the files are there and empty, and nothing is raised.
TEST(StepSystem, AMachineWithoutTheKeysGivesEmptyListsAndNoLeads) {
  plantedMachine m;
  collection c;
  collectSystem(*c.s, m.keys());
  EXPECT_TRUE(c.r->leads.sorted().empty());
  auto entries = c.packaged();
  EXPECT_EQ(entries["system/programs.jsonl"], "");
  ASSERT_TRUE(entries.contains("system/usb-disks.jsonl"));
  EXPECT_EQ(entries["system/usb-disks.jsonl"], "");
}
