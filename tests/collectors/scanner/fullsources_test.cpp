#include "collectors/scanner/fullsources.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

TEST(FullSources, NamesTheInventoryTheUsageDatabaseAndOneHivePerUserInSortedOrder) {
  windowsPlace at =
      placeFrom([](const std::string& name) { return name == "SystemRoot" ? "C:\\Windows" : ""; });
  std::vector<profile> users = {
      {"NT AUTHORITY\\SYSTEM", "C:\\Windows\\system32\\config\\systemprofile", "S-1-5-18"},
      {"CORP\\bob", "C:\\Users\\bob.CORP", "S-1-5-21-1-1001"},
      {"PC\\bob", "C:\\Users\\bob", "S-1-5-21-2-1001"},  // the same short name: the later one wins
      {"Public", "C:\\Users\\Public", ""},
      {"alice", "D:\\Home\\alice\\", "S-1-5-21-2-1002"},
  };
  auto sources = fullSources(at, users);
  std::vector<std::pair<std::string, std::string>> listed(sources.begin(), sources.end());
  EXPECT_EQ(listed, (std::vector<std::pair<std::string, std::string>>{
                        {"Amcache.hve", "C:\\Windows\\AppCompat\\Programs\\Amcache.hve"},
                        {"NTUSER-Public.DAT", "C:\\Users\\Public\\NTUSER.DAT"},
                        {"NTUSER-SYSTEM.DAT", "C:\\Windows\\system32\\config\\systemprofile\\NTUSER.DAT"},
                        {"NTUSER-alice.DAT", "D:\\Home\\alice\\NTUSER.DAT"},
                        {"NTUSER-bob.DAT", "C:\\Users\\bob\\NTUSER.DAT"},
                        {"SRUDB.dat", "C:\\Windows\\System32\\sru\\SRUDB.dat"},
                    }));
}

// A user name from the machine becomes part of a package path only in its safe form.
TEST(FullSources, AUserNameCannotLeaveTheRegistryFolder) {
  windowsPlace at = placeFrom([](const std::string&) { return ""; });
  auto sources = fullSources(at, {{"..", "C:\\Users\\x", ""}, {"a/../../b", "C:\\Users\\y", ""}});
  for (const auto& [name, source] : sources) {
    EXPECT_EQ(name.find('/'), std::string::npos) << name;
    EXPECT_EQ(name.find('\\'), std::string::npos) << name;
  }
}
