#include <gtest/gtest.h>

#include <set>

#include "base/text.h"
#include "kit/folderlink.h"
#include "kit/plant.h"
#include "sys/syserror.h"
#include "sys/windows.h"
#include "win/paths.h"
#include "win/profiles.h"

TEST(PlaceWin, FixedFromTheProgramsEnvironment) {
  std::string windows = envVar("SystemRoot");
  ASSERT_FALSE(windows.empty());
  EXPECT_EQ(place().windows, windows);
  EXPECT_EQ(place().system, windows + "\\System32");
  EXPECT_EQ(place().driveRoot, windows.substr(0, 2) + "\\");
}

// Sets variables of this process for one test and puts the old values back.
class Environment : public testing::Test {
 protected:
  void set(const std::string& name, const char* value) {
    if (!saved.contains(name)) saved[name] = envVar(name);
    SetEnvironmentVariableW(wz(u16(name)), value ? wz(u16(value)) : nullptr);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved)
      SetEnvironmentVariableW(wz(u16(name)), value.empty() ? nullptr : wz(u16(value)));
  }
  std::map<std::string, std::string> saved;
};

TEST_F(Environment, VariablesAreReadAsUTF8WhateverTheirLength) {
  std::string longValue(5000, 'v');
  set("QUILLMOR_TEST_LONG", longValue.c_str());
  set("QUILLMOR_TEST_LETTERS", "J\u00f6rg \u65e5\u672c \U0001F600");
  set("QUILLMOR_TEST_UNSET", nullptr);
  EXPECT_EQ(envVar("QUILLMOR_TEST_LONG"), longValue);
  EXPECT_EQ(envVar("QUILLMOR_TEST_LETTERS"), "J\u00f6rg \u65e5\u672c \U0001F600");
  EXPECT_EQ(envVar("QUILLMOR_TEST_UNSET"), "");
}

TEST_F(Environment, CleanEnvLeavesTheCallersVariablesBehind) {
  set("TEMP", nullptr);
  set("PATH", "C:\\caller\\bin");
  set("QUILLMOR_PASSWORD", "secret");
  auto vars = cleanEnv();
  ASSERT_GE(vars.size(), 4u);
  EXPECT_EQ(vars[2], "PATH=" + place().system + ";" + place().windows + ";" + place().system + "\\Wbem");
  for (const auto& var : vars) {
    EXPECT_FALSE(startsWith(var, "TEMP=")) << var;
    EXPECT_EQ(var.find("caller"), std::string::npos) << var;
    EXPECT_EQ(var.find("secret"), std::string::npos) << var;
  }
}

TEST(FindProgramWin, FindsSystemProgramsWhereWindowsKeepsThem) {
  auto ipconfig = findProgram("ipconfig");
  ASSERT_TRUE(ipconfig) << ipconfig.error().text();
  EXPECT_EQ(*ipconfig, place().system + "\\ipconfig.exe");
  auto wmic = findProgram("wmic");
  ASSERT_TRUE(wmic) << wmic.error().text();
  EXPECT_EQ(*wmic, place().system + "\\Wbem\\wmic.exe");
  auto missing = findProgram("nosuchprogram");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(isNotFoundProgram(missing.error()));
}

TEST(FindProgramWin, TriesTheFoldersInOrderAndTakesRegularFilesOnly) {
  plantedFolder root;
  windowsPlace at;
  at.windows = root.path();
  at.system = root.folder("System32");
  root.file("System32\\both.exe", "MZ");
  root.file("System32\\Wbem\\both.exe", "MZ");
  root.file("System32\\Wbem\\inwbem.exe", "MZ");
  root.folder("System32\\Wbem\\folder.exe");
  root.file("System32\\WindowsPowerShell\\v1.0\\folder.exe", "MZ");
  struct {
    const char* name;
    std::string want;
  } cases[] = {
      {"both", at.system + "\\both.exe"},
      {"inwbem", at.system + "\\Wbem\\inwbem.exe"},
      {"folder", at.system + "\\WindowsPowerShell\\v1.0\\folder.exe"},
  };
  for (const auto& c : cases) {
    auto found = findProgram(c.name, at);
    ASSERT_TRUE(found) << c.name;
    EXPECT_EQ(*found, c.want);
  }
  EXPECT_TRUE(isNotFoundProgram(findProgram("System32", at).error()));
}

TEST(OpenRegularWin, ReadsAFileAnotherProgramHoldsOpenForWriting) {
  plantedFolder folder;
  std::string path = folder.path() + "\\held.log";
  helperRun holder("holdopen", {path, "60000"});
  ASSERT_TRUE(holder.started());
  ASSERT_EQ(holder.readLine(), "ready");
  auto opened = openRegular(path);
  ASSERT_TRUE(opened) << opened.error().text();
  std::string text(64, '\0');
  auto got = opened->file.read(std::as_writable_bytes(std::span(text)));
  EXPECT_EQ(text.substr(0, got.n), "held open for writing\n");
  EXPECT_EQ(opened->info.size, 22);
}

// A program that locks its file keeps it from being read, not from being described: only
// the attributes are asked for, which no sharing mode withholds.
TEST(OpenRegularWin, ALockedFileIsDescribedButNotOpened) {
  plantedFolder folder;
  std::string path = folder.path() + "\\locked.exe";
  helperRun holder("holdlocked", {path, "60000"});
  ASSERT_TRUE(holder.started());
  ASSERT_EQ(holder.readLine(), "ready");
  for (bool followLinks : {false, true}) {
    auto info = statPath(path, followLinks);
    ASSERT_TRUE(info) << info.error().text();
    EXPECT_TRUE(info->regular);
    EXPECT_EQ(info->size, 21);
  }
  auto opened = openRegular(path);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), systemError("open", path, ERROR_SHARING_VIOLATION));
}

// Under Wine a Unix symbolic link to a folder inside drive_c is the link a test can plant
// (links to files it shows as plain files, and its handles show what a link points to).
TEST(OpenRegularWin, RefusesALinkInsideTheDrive) {
  plantedFolder folder;
  std::string target = folder.folder("target");
  std::string link = folder.path() + "\\link";
  ASSERT_TRUE(makeFolderLink(link, target));
  auto opened = openRegular(link);
  auto info = statPath(link);
  removeFolderLink(link);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().text(), "not a regular file");
  ASSERT_TRUE(info) << info.error().text();
  EXPECT_TRUE(info->link);
  EXPECT_FALSE(info->directory);
}

TEST(OpenRegularWin, OpensPathsBeyondTheUsualLimit) {
  plantedFolder folder;
  std::string path = folder.path();
  std::vector<std::string> made;
  for (char c : {'a', 'b', 'c'}) {
    path += "\\" + std::string(100, c);
    ASSERT_TRUE(CreateDirectoryW(wz(u16(longPath(path))), nullptr)) << path;
    made.push_back(path);
  }
  path += "\\file.txt";
  ASSERT_GT(path.size(), 300u);
  HANDLE f = CreateFileW(wz(u16(longPath(path))), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(f, "long", 4, &written, nullptr);
  CloseHandle(f);

  auto opened = openRegular(path);
  ASSERT_TRUE(opened) << opened.error().text();
  EXPECT_EQ(opened->info.size, 4);
  EXPECT_EQ(opened->file.path(), longPath(path));
  opened->file.close();

  DeleteFileW(wz(u16(longPath(path))));
  for (auto it = made.rbegin(); it != made.rend(); ++it) RemoveDirectoryW(wz(u16(longPath(*it))));
}

TEST(ProfilesWin, RegistryProfilesThenFolderOnlyOnesEachOnce) {
  auto list = profiles();
  std::set<std::string> dirs;
  bool own = false, publicFolder = false;
  for (const auto& p : list) {
    EXPECT_TRUE(dirs.insert(lower(p.dir)).second) << "listed twice: " << p.dir;
    EXPECT_FALSE(endsWith(p.dir, "\\Default")) << p.dir;
    if (lower(p.dir) == lower(envVar("USERPROFILE"))) {
      own = true;
      EXPECT_TRUE(startsWith(p.sid, "S-1-5-21-")) << p.sid;
      EXPECT_EQ(p.user, sidName(p.sid));
    }
    if (p.dir == place().driveRoot + "Users\\Public") {
      publicFolder = true;
      EXPECT_EQ(p.user, "Public");
      EXPECT_EQ(p.sid, "");
    }
  }
  EXPECT_TRUE(own) << "the profile of this process's user is missing";
  EXPECT_TRUE(publicFolder) << "the Public folder is missing";
}

TEST(SidNameWin, AccountTextsOrTheSidItself) {
  struct {
    const char* sid;
    const char* want;
  } cases[] = {
      {"S-1-5-18", "NT AUTHORITY\\SYSTEM"},
      {"S-1-5-32-544", "BUILTIN\\Administrators"},
      {"S-1-5-21-1-2-3-4242", "S-1-5-21-1-2-3-4242"},
      {"not a sid", "not a sid"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sidName(c.sid), c.want) << c.sid;
    EXPECT_EQ(sidName(c.sid), c.want) << c.sid << " from the cache";
  }
}
