#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/stamp.h"
#include "collect/primitives.h"
#include "collectors/files/filerules.h"
#include "collectors/files/files.h"
#include "collectors/files/machine.h"
#include "kit/folderlink.h"
#include "sys/windows.h"

using namespace std::chrono_literals;

namespace {

fileTime daysAgo(int days) {
  return std::chrono::time_point_cast<fileTime::duration>(std::chrono::system_clock::now() - 24h * days);
}

const std::string program = std::string("MZ\x90\0\x03\0\0\0", 8) + "This program cannot be run in DOS mode.";
const std::string encoded = "powershell.exe -nop -w hidden -enc SQBFAFgAIAAoAE4AZQB3AC0ATwBiAGoAZQBjAHQA\r\n";

filePlaces placesOf(const plantedDisk& disk) {
  std::string windows = disk.at("Windows");
  return {windows, disk.path() + "\\",
          walkRoots(windows, disk.at("Windows/System32"), disk.path() + "\\", {disk.at("Users/bob")})};
}

// "path | flag | has sha256" of each record, the path relative to the disk.
std::vector<std::string> recordLines(const std::vector<nlohmann::json>& rows, const plantedDisk& disk) {
  std::vector<std::string> lines;
  for (const auto& r : rows) {
    std::string path = r["path"].get<std::string>();
    if (path.starts_with(disk.path() + "\\")) path = path.substr(disk.path().size() + 1);
    lines.push_back(path + " | " + r.value("flag", "") + " | " + (r.contains("sha256") ? "sha256" : "-"));
  }
  return lines;
}

}  // namespace

TEST(StepFiles, RecordsRecentProgramsScriptsAndTemporaryFilesWithTheirLeads) {
  plantedDisk disk;
  plantedDisk elsewhere;
  collection c;
  // Wine cannot set a creation time, nor give a file one later than its modification; what
  // is planted before the window's start counts as old.
  disk.put("Users/bob/Documents/old.exe", program, daysAgo(700));
  disk.put("Windows/Temp/old.txt", "old", daysAgo(700));
  std::this_thread::sleep_for(20ms);
  c.r->since = std::chrono::system_clock::now();
  std::this_thread::sleep_for(20ms);

  std::string doubled = disk.put("Users/bob/Desktop/invoice.pdf.exe", program);
  std::string disguised = disk.put("Users/bob/AppData/Local/Temp/photo.jpg", program);
  disk.put("Users/bob/AppData/Local/Temp/setup.tmp", program);
  std::string script = disk.put("Users/bob/AppData/Local/Temp/run.ps1", "Write-Host hi\r\n" + encoded);
  disk.put("Users/bob/AppData/Local/Temp/tidy.ps1", "Remove-Item $env:TEMP\\*.log\r\n");
  disk.put("Users/bob/AppData/Local/Temp/tool.exe", program);
  std::string publicProgram = disk.put("Users/Public/svc.exe", program);
  disk.put("Users/bob/Downloads/photo.jpg", program);  // no program by name, no temporary folder
  disk.put("Users/bob/Downloads/dl.exe", "not a program");
  disk.put("Windows/Temp/notes.txt", "notes");
  disk.put("Windows/System32/drv.sys", program);
  disk.put("Windows/WinSxS/x86_comp/comp.dll", program);
  disk.put("Windows/explorer.exe", program);
  disk.put("Users/bob/app1/node_modules/pkg/bin.exe", program);
  disk.put("Users/bob/app2/Node_Modules/pkg/bin.exe", program);
  disk.put("System Volume Information/tracking.exe", program);
  disk.put("top.exe", program);
  elsewhere.put("linked.exe", program);
  ASSERT_TRUE(makeFolderLink(disk.at("Users/bob/linked"), elsewhere.path()).has_value());
  std::string readOnly = disk.put("Users/Public/ro.exe", "ro");
  ASSERT_TRUE(SetFileAttributesW(u16w(readOnly).c_str(), FILE_ATTRIBUTE_READONLY));

  collectFiles(*c.s, placesOf(disk));
  removeFolderLink(disk.at("Users/bob/linked"));
  SetFileAttributesW(u16w(readOnly).c_str(), FILE_ATTRIBUTE_NORMAL);

  EXPECT_EQ(c.notes(), std::vector<std::string>{});
  auto entries = c.packaged();
  auto rows = jsonLines(entries["files-recent.jsonl"]);
  const std::string temp = "program or script in a temporary or public folder";
  // Each root once and in its turn; a folder that is a root walked earlier is not entered again.
  EXPECT_EQ(
      recordLines(rows, disk),
      (std::vector<std::string>{
          "Windows\\Temp\\notes.txt |  | -",
          "Users\\Public\\ro.exe |  | sha256",  // an .exe that is no program
          "Users\\Public\\svc.exe | " + temp + " | sha256",
          "Users\\bob\\AppData\\Local\\Temp\\photo.jpg | program with the name of another file type | sha256",
          "Users\\bob\\AppData\\Local\\Temp\\run.ps1 | " + temp + " | sha256",
          "Users\\bob\\AppData\\Local\\Temp\\setup.tmp | " + temp + " | sha256",
          "Users\\bob\\AppData\\Local\\Temp\\tidy.ps1 | " + temp + " | sha256",
          "Users\\bob\\AppData\\Local\\Temp\\tool.exe | " + temp + " | sha256",
          "Users\\bob\\Downloads\\dl.exe |  | sha256",
          "Users\\bob\\Desktop\\invoice.pdf.exe | double file type | sha256",
          "Users\\bob\\app2\\Node_Modules\\pkg\\bin.exe |  | sha256",
          "Windows\\System32\\drv.sys |  | sha256",
          "Windows\\explorer.exe |  | sha256",
          "top.exe |  | sha256",
      }));
  EXPECT_EQ(rows[1]["mode"], "-r--r--r--");
  EXPECT_EQ(rows[2]["mode"], "-rw-rw-rw-");
  EXPECT_EQ(rows[0].size(), 5u);  // path, size, mode, modified, created
  EXPECT_EQ(rows[0]["size"], 5);
  EXPECT_FALSE(rows[0]["created"].get<std::string>().empty());
  EXPECT_EQ(c.s->notes().found, "14 programs and scripts of 18 files");
  EXPECT_EQ(c.r->closeRecords().files.size(), 14u);

  auto line = [&](const std::string& path, size_t row) {
    return fileEvidence(path, static_cast<int64_t>(program.size()), rows[row]["created"].get<std::string>(),
                        rows[row].value("sha256", ""));
  };
  EXPECT_EQ(leadLines(*c.r),
            (std::vector<std::string>{
                "high | Script in a temporary folder that runs an encoded PowerShell command | "
                "files-recent.jsonl | " +
                    fileEvidence(script, static_cast<int64_t>(15 + encoded.size()),
                                 rows[4]["created"].get<std::string>(), rows[4]["sha256"].get<std::string>()),
                "high | File with two types in its name | files-recent.jsonl | " + line(doubled, 9),
                "medium | Program file in a public folder | files-recent.jsonl | " + line(publicProgram, 2),
                "medium | Program that pretends to be another kind of file | files-recent.jsonl | " +
                    line(disguised, 3),
            }));
  std::vector<std::string> samples;
  for (const auto& [name, data] : entries)
    if (name.starts_with("samples/")) samples.push_back(name);
  EXPECT_EQ(samples, (std::vector<std::string>{"samples/invoice.pdf.exe.sample", "samples/photo.jpg.sample",
                                               "samples/run.ps1.sample", "samples/svc.exe.sample"}));
}

TEST(StepFiles, TheSameNoteNameInFiveFoldersOutsideWindowsIsALead) {
  plantedDisk disk;
  collection c;
  for (const char* folder : {"Users/bob/Documents", "Users/bob/Pictures", "Users/Public", "Data/a", "Data/b"})
    disk.put(std::string(folder) + "/HOW_TO_DECRYPT.txt", "pay", daysAgo(700));
  for (const char* folder : {"Windows/System32", "Program Files (x86)/App", "Program Files/App"})
    disk.put(std::string(folder) + "/how_to_decrypt.txt", "pay", daysAgo(700));
  for (const char* folder : {"Data/a", "Data/b", "Data/c", "Data/d"})
    disk.put(std::string(folder) + "/restore_files.html", "pay");

  collectFiles(*c.s, placesOf(disk));
  EXPECT_EQ(leadLines(*c.r),
            (std::vector<std::string>{"high | The same message file in many folders | "
                                      "files-recent.jsonl | how_to_decrypt.txt in 5 folders"}));
}

// The Public folder is walked as a root of its own and again as a profile: its files count once.
TEST(StepFiles, EveryFileIsVisitedOnce) {
  plantedDisk disk;
  collection c;
  disk.put("Users/Public/Desktop/tool.exe", program);
  for (const char* folder : {"Users/Public/Desktop", "Users/Public/Downloads", "Users/bob/Desktop", "Data/a"})
    disk.put(std::string(folder) + "/HOW_TO_DECRYPT.txt", "pay");
  std::string windows = disk.at("Windows");
  std::string drive = disk.path() + "\\";
  collectFiles(*c.s, {windows, drive,
                      walkRoots(windows, disk.at("Windows/System32"), drive,
                                {disk.at("Users/Public"), disk.at("Users/bob"), disk.at("Users/Public")})});
  // The program and the two notes in the public folder, each once.
  EXPECT_EQ(c.s->notes().found, "3 programs and scripts of 5 files");
  auto leads = leadLines(*c.r);
  ASSERT_EQ(leads.size(), 1u);  // four notes are no ransom lead, and the program is one line
  EXPECT_TRUE(leads[0].starts_with("medium | Program file in a public folder | files-recent.jsonl | " +
                                   disk.at("Users/Public/Desktop/tool.exe") + ", "))
      << leads[0];
}

// Once the run holds more than 150000 records, the walk ends at the next entry.
TEST(StepFiles, TheWalkEndsPastTheRecordBound) {
  plantedDisk disk;
  collection c;
  c.r->publish("test", [](recordLists& l) { l.files.resize(150000); });
  for (const char* name : {"a.exe", "b.exe", "c.exe"}) disk.put(std::string("Users/Public/") + name, "x");
  collectFiles(*c.s, placesOf(disk));
  EXPECT_EQ(c.s->notes().found, "1 programs and scripts of 1 files");
  ASSERT_EQ(c.r->closeRecords().files.size(), 150001u);
  EXPECT_EQ(c.r->closeRecords().files.back().Path, disk.at("Users/Public/a.exe"));
}

TEST(StepFiles, AStoppedStepWalksNothingAndStillWritesItsFile) {
  plantedDisk disk;
  collection c;
  disk.put("Users/Public/a.exe", program);
  c.s->stop.request_stop();
  collectFiles(*c.s, placesOf(disk));
  EXPECT_EQ(c.s->notes().found, "0 programs and scripts of 0 files");
  auto entries = c.packaged();
  EXPECT_TRUE(entries.contains("files-recent.jsonl"));
}
