#include "win/profiles.h"

#include <gtest/gtest.h>

static windowsPlace usualPlace() {
  return placeFrom([](const std::string& name) { return name == "SystemRoot" ? "C:\\Windows" : ""; });
}

TEST(MergeProfiles, RegistryFirstEachFolderOnceWithoutTheDefaultProfiles) {
  std::vector<std::string> asked;
  auto nameOf = [&](const std::string& sid) {
    asked.push_back(sid);
    return "PC\\" + sid.substr(sid.size() - 4);
  };
  std::vector<profileKey> keys = {
      {"S-1-5-18", "%systemroot%\\system32\\config\\systemprofile"},
      {"S-1-5-21-1-2-3-1001.bak", "%SystemDrive%\\Users\\bob"},
      {"S-1-5-21-1-2-3-1001", "C:\\USERS\\BOB"},
      {"S-1-5-21-1-2-3-1002", ""},
      {"S-1-5-21-1-2-3-1003", "C:\\Users\\carol"},
  };
  std::vector<std::string> folders = {"All Users", "Default", "Default User", "Public",
                                      "bob",       "carol",   "dave",         "default"};
  std::vector<profile> want = {
      {"PC\\5-18", "C:\\Windows\\system32\\config\\systemprofile", "S-1-5-18"},
      {"PC\\1001", "C:\\Users\\bob", "S-1-5-21-1-2-3-1001.bak"},
      {"PC\\1003", "C:\\Users\\carol", "S-1-5-21-1-2-3-1003"},
      {"Public", "C:\\Users\\Public", ""},
      {"dave", "C:\\Users\\dave", ""},
      {"default", "C:\\Users\\default", ""},
  };
  EXPECT_EQ(mergeProfiles(keys, folders, usualPlace(), nameOf), want);
  EXPECT_EQ(asked, (std::vector<std::string>{"S-1-5-18", "S-1-5-21-1-2-3-1001", "S-1-5-21-1-2-3-1003"}))
      << "names are asked for the SID without .bak";
}

TEST(MergeProfiles, NothingReadGivesNothing) {
  EXPECT_TRUE(mergeProfiles({}, {}, usualPlace(), [](const std::string& s) { return s; }).empty());
}
