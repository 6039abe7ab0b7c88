#include "win/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "base/text.h"
#include "sys/syserror.h"

static envReader envOf(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const std::string& name) {
    auto it = vars.find(name);
    return it == vars.end() ? std::string() : it->second;
  };
}

TEST(PlaceFrom, WindowsFolderSystemFolderAndDriveRoot) {
  struct {
    std::string systemRoot, windir;
    std::string windows, system, driveRoot, systemDrive;
  } cases[] = {
      {"C:\\Windows", "", "C:\\Windows", "C:\\Windows\\System32", "C:\\", "C:"},
      {"", "D:\\WIN", "D:\\WIN", "D:\\WIN\\System32", "D:\\", "D:"},
      {"E:\\Win", "D:\\WIN", "E:\\Win", "E:\\Win\\System32", "E:\\", "E:"},
      {"", "", "C:\\Windows", "C:\\Windows\\System32", "C:\\", "C:"},
      {"F:\\Windows\\", "", "F:\\Windows\\", "F:\\Windows\\System32", "F:\\", "F:"},
      {"\\\\server\\share\\Windows", "", "\\\\server\\share\\Windows", "\\\\server\\share\\Windows\\System32",
       "\\\\server\\share\\", "\\\\server\\share"},
  };
  for (const auto& c : cases) {
    windowsPlace at = placeFrom(envOf({{"SystemRoot", c.systemRoot}, {"windir", c.windir}}));
    EXPECT_EQ(at.windows, c.windows) << c.systemRoot << "|" << c.windir;
    EXPECT_EQ(at.system, c.system) << c.systemRoot << "|" << c.windir;
    EXPECT_EQ(at.driveRoot, c.driveRoot) << c.systemRoot << "|" << c.windir;
    ASSERT_GE(at.variables.size(), 3u);
    EXPECT_EQ(at.variables[2].first, "%systemdrive%");
    EXPECT_EQ(at.variables[2].second, c.systemDrive);
  }
}

TEST(PlaceFrom, VariableTableInOrderWithOnlyTheSetOnes) {
  windowsPlace at = placeFrom(envOf({{"SystemRoot", "C:\\Windows"},
                                     {"ProgramFiles(x86)", "C:\\Program Files (x86)"},
                                     {"ProgramData", "C:\\ProgramData"},
                                     {"PUBLIC", "C:\\Users\\Public"},
                                     {"ProgramW6432", ""},
                                     {"USERPROFILE", "C:\\Users\\bob"}}));
  std::vector<std::pair<std::string, std::string>> want = {
      {"%systemroot%", "C:\\Windows"},
      {"%windir%", "C:\\Windows"},
      {"%systemdrive%", "C:"},
      {"%programdata%", "C:\\ProgramData"},
      {"%programfiles(x86)%", "C:\\Program Files (x86)"},
      {"%public%", "C:\\Users\\Public"},
  };
  EXPECT_EQ(at.variables, want);
}

TEST(UseSysnative, ReplacesOnlyTheSystemFolder) {
  windowsPlace at = placeFrom(envOf({{"SystemRoot", "C:\\Windows"}}));
  useSysnative(at);
  EXPECT_EQ(at.system, "C:\\Windows\\Sysnative");
  EXPECT_EQ(at.windows, "C:\\Windows");
  EXPECT_EQ(cleanEnv(at, envOf({}))[2],
            "PATH=C:\\Windows\\Sysnative;C:\\Windows;C:\\Windows\\Sysnative\\Wbem");
}

TEST(CleanEnv, FixedFolderVariablesThenTheHarmlessOnesInOrder) {
  std::map<std::string, std::string> env = {
      {"SystemRoot", "C:\\Windows"},
      {"PATH", "C:\\evil;C:\\Windows"},
      {"QUILLMOR_PASSWORD", "secret"},
      {"LOCALAPPDATA", "C:\\L"},
      {"TEMP", "C:\\T"},
      {"TMP", "C:\\T2"},
      {"ComSpec", "C:\\cmd.exe"},
      {"USERPROFILE", ""},
      {"SystemDrive", "C:"},
      {"PSModulePath", "C:\\evil"},
      {"COMPUTERNAME", "HOST"},
  };
  windowsPlace at = placeFrom(envOf(env));
  std::vector<std::string> want = {
      "SystemRoot=C:\\Windows",
      "windir=C:\\Windows",
      "PATH=C:\\Windows\\System32;C:\\Windows;C:\\Windows\\System32\\Wbem",
      "PATHEXT=.COM;.EXE;.BAT;.CMD",
      "TEMP=C:\\T",
      "TMP=C:\\T2",
      "SystemDrive=C:",
      "COMPUTERNAME=HOST",
      "ComSpec=C:\\cmd.exe",
      "LOCALAPPDATA=C:\\L",
  };
  EXPECT_EQ(cleanEnv(at, envOf(env)), want);

  env.erase("TEMP");
  for (const auto& var : cleanEnv(at, envOf(env))) {
    EXPECT_FALSE(startsWith(var, "TEMP=")) << var;
    EXPECT_EQ(var.find("evil"), std::string::npos) << var;
    EXPECT_EQ(var.find("secret"), std::string::npos) << var;
  }
}

TEST(Expand, ReplacesKnownVariablesAndLowerCasesTheRest) {
  windowsPlace at = placeFrom(envOf({{"SystemRoot", "C:\\Windows"}, {"ProgramFiles(x86)", "C:\\PF86"}}));
  struct {
    std::string text, want;
  } cases[] = {
      {"%SystemRoot%\\System32\\x.exe", "C:\\Windows\\System32\\x.exe"},
      {"%SYSTEMDRIVE%\\Users\\bob", "C:\\Users\\bob"},
      {"%UserProfile%\\x", "%userprofile%\\x"},
      {"100%", "100%"},
      {"No Variables Here", "No Variables Here"},
      {"AbC%windir%DeF", "AbCC:\\WindowsDeF"},
      {"%WinDir%%SystemDrive%", "C:\\WindowsC:"},
      {"%ProgramFiles(x86)%\\App\\a.exe", "C:\\PF86\\App\\a.exe"},
      {"%%", "%%"},
      {"%ProgramData%\\x", "%programdata%\\x"},
      {"50% of %windir%", "50% of %windir%"},
      {"Trailing %WINDIR", "Trailing %WINDIR"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(expand(c.text, at), c.want) << c.text;
}

TEST(LongPath, PrefixesOnlyLongAbsolutePathsAndCleansThem) {
  std::string tail(280, 'a');
  std::string at239 = "C:\\" + std::string(236, 'b');
  std::string at240 = at239 + "c";
  struct {
    const char* what;
    std::string path, want;
  } cases[] = {
      {"long absolute", "C:\\" + tail, "\\\\?\\C:\\" + tail},
      {"long relative", "dir\\" + tail, "dir\\" + tail},
      {"long rooted without drive", "\\" + tail, "\\" + tail},
      {"long share", "\\\\server\\share\\" + tail, "\\\\server\\share\\" + tail},
      {"long share with forward slashes", "//server/share/" + tail, "//server/share/" + tail},
      {"already prefixed", "\\\\?\\C:\\" + tail, "\\\\?\\C:\\" + tail},
      {"239 bytes", at239, at239},
      {"240 bytes", at240, "\\\\?\\" + at240},
      {"short absolute", "C:\\a\\..\\b", "C:\\a\\..\\b"},
      {"cleaned", "C:/x//y/./z/../" + tail + "\\", "\\\\?\\C:\\x\\y\\" + tail},
      {"dot-dot stops at the drive", "D:\\..\\..\\" + tail, "\\\\?\\D:\\" + tail},
  };
  for (const auto& c : cases) EXPECT_EQ(longPath(c.path), c.want) << c.what;
}

TEST(Short8, TheLastElementAsASafeName) {
  struct {
    std::string path, want;
  } cases[] = {
      {"C:\\Users\\bob", "bob"},
      {"bob", "bob"},
      {"C:\\Users\\J\u00f6rg", "J\u00f6rg"},
      {"C:/Users/carol", "carol"},
      {"C:\\Users\\a:b*c", "a_b_c"},
  };
  for (const auto& c : cases) EXPECT_EQ(short8(c.path), c.want) << c.path;
  for (std::string hostile : {"C:\\Users\\..", "C:\\Users\\", "\\"}) {
    std::string name = short8(hostile);
    EXPECT_NE(name, "..") << hostile;
    EXPECT_EQ(name.find('/'), std::string::npos) << hostile;
  }
}

TEST(FindProgram, NotFoundIsItsOwnErrorValue) {
  windowsPlace at = placeFrom(envOf({{"SystemRoot", "Q:\\NoWindowsHere"}}));
  auto found = findProgram("nosuchprogram", at);
  ASSERT_FALSE(found);
  EXPECT_TRUE(isNotFoundProgram(found.error()));
  EXPECT_EQ(found.error().text(), "exec nosuchprogram: executable file not found");
  EXPECT_FALSE(isNotFoundProgram(systemError("open", "nosuchprogram", 2)));
  EXPECT_FALSE(isNotFoundProgram(error{}));
}

class OpenRegular : public testing::Test {
 protected:
  void SetUp() override {
    folder = std::filesystem::temp_directory_path() / strf("quillmor-win-test-%08x", std::random_device{}());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "sub");
    std::ofstream(folder / "file.txt", std::ios::binary) << "twelve bytes";
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
  std::string at(const char* name) { return (folder / name).string(); }
  std::filesystem::path folder;
};

TEST_F(OpenRegular, OpensRegularFilesOnly) {
  auto file = openRegular(at("file.txt"));
  ASSERT_TRUE(file) << file.error().text();
  EXPECT_EQ(file->info.size, 12);
  EXPECT_TRUE(file->file.isOpen());

  auto folderOpened = openRegular(at("sub"));
  ASSERT_FALSE(folderOpened);
  EXPECT_EQ(folderOpened.error().text(), "not a regular file");

  auto missing = openRegular(at("missing.txt"));
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().notFound()) << missing.error().text();
  EXPECT_EQ(missing.error().op, "open");
  EXPECT_EQ(missing.error().path, at("missing.txt"));
}
