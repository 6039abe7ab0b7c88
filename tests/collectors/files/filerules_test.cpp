#include "collectors/files/filerules.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

TEST(FileRules, TheExtensionStartsAtTheLastDotOfTheName) {
  struct {
    const char* path;
    const char* want;
  } cases[] = {
      {"c:\\a\\setup.exe", ".exe"},  {"c:\\a\\archive.tar.gz", ".gz"},
      {"c:\\a.b\\readme", ""},       {"c:/a.b/readme", ""},
      {"c:\\a\\.hidden", ".hidden"}, {"c:\\a\\name.", "."},
      {"noseparator.ps1", ".ps1"},   {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(extensionOf(c.path), c.want) << c.path;
}

TEST(FileRules, AFileChangedOrCreatedAfterTheStartIsInTheWindow) {
  using namespace std::chrono_literals;
  using fileTime = std::chrono::system_clock::time_point;
  fileTime since = fileTime{} + 24h * 20000;
  struct {
    fileTime modified;
    fileTime created;
    bool want;
  } cases[] = {
      {since - 24h * 730, since + 24h, true},  // changed two years ago, created yesterday
      {since + 24h, since - 24h * 730, true},
      {since - 24h * 730, since - 24h * 730, false},
      {since, since, false},  // at the start itself is not after it
      {since + 1ns, fileTime{}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(inWindow(c.modified, c.created, since), c.want);
}

TEST(FileRules, NamesOfProgramsScriptsAndRansomNotes) {
  struct {
    const char* path;
    bool program;
    bool ransom;
    bool twoTypes;
  } cases[] = {
      {"c:\\users\\bob\\desktop\\invoice.pdf.exe", true, false, true},
      {"c:\\users\\bob\\desktop\\photo.JPG.scr", true, false, true},
      {"c:\\users\\bob\\desktop\\report.docx.lnk", true, false, true},
      {"c:\\users\\bob\\desktop\\report.pdf", false, false, false},
      {"c:\\users\\bob\\desktop\\setup.pdf.msi", true, false, false},  // msi is no second type here
      {"c:\\x\\disk.vhd", true, false, false},
      {"c:\\x\\disk.vhdx", true, false, false},
      {"c:\\x\\notes.one", true, false, false},
      {"c:\\x\\tool.exe.bak", false, false, false},
      {"c:\\x\\HOW_TO_DECRYPT.txt", false, true, false},
      {"c:\\x\\how to get your files back.html", false, true, false},
      {"c:\\x\\your-files.hta", true, true, false},
      {"c:\\x\\restore_me.htm", false, true, false},
      {"c:\\x\\decrypt\\list.txt", false, false, false},  // the word is a folder, not the name
      {"c:\\x\\decrypt.pdf", false, false, false},
      {"c:\\x\\unlocked.txt.bak", false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(programOrScriptName(c.path), c.program) << c.path;
    EXPECT_EQ(ransomNoteName(c.path), c.ransom) << c.path;
    EXPECT_EQ(doubleType(c.path), c.twoTypes) << c.path;
  }
}

TEST(FileRules, ExtensionsThatMayHoldProgramsOrScripts) {
  for (const char* e : {".exe", ".dll", ".tmp", ".mui", ".node", ".winmd", ".old", ".1", ".123", ".EXE"})
    EXPECT_TRUE(programExpected(e)) << e;
  for (const char* e : {"", ".", ".jpg", ".txt", ".1a", ".pdf", ".ps1"})
    EXPECT_FALSE(programExpected(e)) << e;
  for (const char* e : {".ps1", ".vbs", ".vbe", ".js", ".jse", ".wsf", ".hta", ".bat", ".CMD"})
    EXPECT_TRUE(scriptExtension(e)) << e;
  for (const char* e : {"", ".exe", ".psm1", ".json", ".txt"}) EXPECT_FALSE(scriptExtension(e)) << e;
}

TEST(FileRules, JudgesARecentFileByItsNameFolderAndFirstBytes) {
  const char* windows = "C:\\Windows";
  struct {
    const char* path;
    bool program;
    int64_t size;
    fileVerdict want;
  } cases[] = {
      {"c:\\users\\bob\\downloads\\photo.jpg",
       true,
       10,
       {"program with the name of another file type", fileLead::disguised}},
      {"c:\\users\\bob\\downloads\\photo",
       true,
       10,
       {"program with the name of another file type", fileLead::disguised}},
      {"c:\\users\\bob\\downloads\\setup.tmp", true, 10, {}},
      {"c:\\users\\bob\\downloads\\update.1", true, 10, {}},
      {"c:\\users\\bob\\desktop\\invoice.pdf.exe", true, 10, {"double file type", fileLead::doubleType}},
      {"c:\\users\\bob\\desktop\\invoice.pdf.exe", false, 10, {"double file type", fileLead::doubleType}},
      // A disguised program wins over its second type.
      {"c:\\users\\bob\\desktop\\invoice.pdf.js",
       true,
       10,
       {"program with the name of another file type", fileLead::disguised}},
      {"c:\\users\\bob\\appdata\\local\\temp\\run.ps1",
       false,
       10,
       {"program or script in a temporary or public folder", fileLead::readScript}},
      {"c:\\users\\bob\\appdata\\local\\temp\\run.ps1",
       false,
       scriptReadLargest - 1,
       {"program or script in a temporary or public folder", fileLead::readScript}},
      {"c:\\users\\bob\\appdata\\local\\temp\\run.ps1",
       false,
       scriptReadLargest,
       {"program or script in a temporary or public folder", fileLead::none}},
      {"c:\\users\\public\\run.ps1",
       false,
       scriptReadLargest,
       {"program or script in a temporary or public folder", fileLead::publicProgram}},
      {"c:\\users\\bob\\appdata\\local\\temp\\x.exe",
       true,
       10,
       {"program or script in a temporary or public folder", fileLead::none}},
      {"c:\\users\\bob\\appdata\\local\\temp\\x.exe", false, 10, {}},  // an .exe that is no program
      {"c:\\users\\public\\x.exe",
       true,
       10,
       {"program or script in a temporary or public folder", fileLead::publicProgram}},
      {"c:\\programdata\\x.exe",
       true,
       10,
       {"program or script in a temporary or public folder", fileLead::publicProgram}},
      {"c:\\programdata\\vendor\\x.exe", true, 10, {}},
      {"c:\\perflogs\\x.dll",
       true,
       10,
       {"program or script in a temporary or public folder", fileLead::publicProgram}},
      {"c:\\windows\\temp\\x.bat",
       false,
       10,
       {"program or script in a temporary or public folder", fileLead::readScript}},
      {"c:\\windows\\temp\\x.bat",
       true,
       10,
       {"program with the name of another file type", fileLead::disguised}},
      {"c:\\windows\\temp\\notes.txt", false, 10, {}},
      {"c:\\users\\public\\x.scr",
       true,
       10,
       {"program or script in a temporary or public folder", fileLead::publicProgram}},
      {"c:\\program files\\app\\app.exe", true, 10, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(judgeFile(c.path, c.program, c.size, windows), c.want) << c.path;
}

TEST(FileRules, RansomNotesCountOutsideTheWindowsAndProgramFolders) {
  struct {
    const char* path;
    bool want;
  } cases[] = {
      {"c:\\users\\bob\\documents\\how_to_decrypt.txt", true},
      {"d:\\share\\how_to_decrypt.txt", true},
      {"c:\\windows\\system32\\restore\\recover.txt", false},
      {"c:\\windows.old\\restore.txt", false},  // begins with the Windows folder's text
      {"c:\\program files\\vendor\\recovery.txt", false},
      {"c:\\program files (x86)\\vendor\\recovery.txt", false},
      {"c:\\users\\bob\\documents\\notes.txt", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ransomCounted(c.path, "c:\\windows"), c.want) << c.path;

  EXPECT_EQ(ransomLines({{"a.txt", 4}, {"how_to_decrypt.txt", 5}, {"decrypt.html", 9}}),
            (std::vector<std::string>{"decrypt.html in 9 folders", "how_to_decrypt.txt in 5 folders"}));
  EXPECT_EQ(ransomLines({{"how_to_decrypt.txt", 4}}), std::vector<std::string>{});
}

TEST(FileRules, FoldersThatAreNeverEntered) {
  struct {
    const char* folder;
    const char* name;
    bool want;
  } cases[] = {
      {"c:\\windows\\winsxs", "WinSxS", true},
      {"c:\\windows\\servicing", "Servicing", true},
      {"c:\\windows\\softwaredistribution", "SoftwareDistribution", true},
      {"c:\\windows\\assembly", "assembly", true},
      {"c:\\windows\\installer", "Installer", true},
      {"c:\\windows\\system32\\winsxs", "winsxs", false},
      {"c:\\system volume information", "System Volume Information", true},
      {"c:\\users\\system volume information", "System Volume Information", false},
      {"c:\\users\\bob\\app\\node_modules", "node_modules", true},
      {"c:\\users\\bob\\app\\node_modules", "Node_Modules", false},
      {"c:\\windows", "Windows", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(neverEntered(c.folder, c.name, "c:\\windows", "c:"), c.want) << c.folder << " " << c.name;
  EXPECT_TRUE(neverEntered("c:\\system volume information", "x", rootKey("C:\\Windows\\"), rootKey("C:\\")));
}

TEST(FileRules, RootsComeInTheOrderOfWhereFilesAreDroppedFirst) {
  EXPECT_EQ(rootKey("C:\\"), "c:");
  EXPECT_EQ(rootKey("C:\\Users\\Bob\\\\"), "c:\\users\\bob");
  EXPECT_EQ(
      walkRoots("C:\\Windows", "C:\\Windows\\System32", "C:\\", {"C:\\Users\\bob", "C:\\Users\\Public\\"}),
      (std::vector<std::string>{
          "C:\\Windows\\Temp",
          "C:\\Windows\\Tasks",
          "C:\\Users\\Public",
          "C:\\PerfLogs",
          "C:\\ProgramData",
          "C:\\Users\\bob\\AppData\\Local\\Temp",
          "C:\\Users\\bob\\Downloads",
          "C:\\Users\\bob\\Desktop",
          "C:\\Users\\bob",
          "C:\\Users\\Public\\AppData\\Local\\Temp",
          "C:\\Users\\Public\\Downloads",
          "C:\\Users\\Public\\Desktop",
          "C:\\Users\\Public\\",
          "C:\\$Recycle.Bin",
          "C:\\Windows\\System32",
          "C:\\Windows",
          "C:\\",
      }));
}

TEST(FileRules, RecordTexts) {
  EXPECT_EQ(modeText(false), "-rw-rw-rw-");
  EXPECT_EQ(modeText(true), "-r--r--r--");
  EXPECT_EQ(fileEvidence("C:\\x.exe", 2047, "2024-05-01T10:11:12Z", "ab12"),
            "C:\\x.exe, 1 KB, created 2024-05-01T10:11:12Z, SHA-256 ab12");
  EXPECT_EQ(fileEvidence("C:\\x.txt", 1023, "", ""), "C:\\x.txt, 0 KB, created , SHA-256 ");
}
