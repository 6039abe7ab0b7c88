#include "collectors/host/processrules.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/text.h"

namespace {

process proc(int64_t pid, int64_t parent, std::string name, std::string path = "", std::string command = "") {
  process p;
  p.PID = pid;
  p.Parent = parent;
  p.Name = std::move(name);
  p.Path = std::move(path);
  p.Command = std::move(command);
  p.User = "PC\\bob";
  return p;
}

std::vector<std::string> titles(const std::vector<processFinding>& found) {
  std::vector<std::string> t;
  for (const auto& f : found) t.push_back(f.level + " " + f.title);
  return t;
}

}  // namespace

TEST(ProcessFindings, EachRuleFiresOnItsCaseAndNoOther) {
  using list = std::vector<std::string>;
  process deleted = proc(77, 1, "gone.exe", "C:\\Tools\\gone.exe");
  deleted.Deleted = true;
  struct {
    std::string what;
    std::vector<process> procs;
    list want;
  } cases[] = {
      {"a Windows program in its place",
       {proc(600, 4, "svchost.exe", "C:\\Windows\\System32\\svchost.exe")},
       {}},
      {"an encoded PowerShell command",
       {proc(10, 1, "powershell.exe", "C:\\Windows\\System32\\powershell.exe",
             "powershell -enc "
             "SQBFAFgAIAAoAE4AZQB3AC0ATwBiAGoAZQBjAHQAIABOAGUAdAAuAFcAZQBiAEMAbABpAGUAbgB0ACkA")},
       {"high Running command that runs an encoded PowerShell command"}},
      {"a deleted program file", {deleted}, {"medium Running program whose file is gone"}},
      {"a program in a temporary folder",
       {proc(4242, 1, "x.exe", "C:\\Users\\bob\\AppData\\Local\\Temp\\x.exe")},
       {"medium Program running from a temporary or public folder"}},
      {"a program in a user folder",
       {proc(11, 1, "x.exe", "C:\\Users\\bob\\AppData\\Roaming\\x.exe")},
       {"low Program running from a user folder"}},
      {"a Windows name in a public folder: rules 3 and 5",
       {proc(12, 1, "svchost.exe", "C:\\Users\\Public\\svchost.exe")},
       {"medium Program running from a temporary or public folder",
        "high Program with the name of a Windows component in the wrong place"}},
      {"a Windows name without a known path", {proc(13, 1, "lsass.exe")}, {}},
      {"a Windows name beside the Windows folder",
       {proc(14, 1, "csrss.exe", "C:\\WindowsApps\\csrss.exe")},
       {"high Program with the name of a Windows component in the wrong place"}},
      {"Word that started PowerShell",
       {proc(20, 1, "WINWORD.EXE", "C:\\Program Files\\Office\\WINWORD.EXE"),
        proc(21, 20, "powershell.exe", "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe")},
       {"high Office or web server that started a command line"}},
      {"a command line started by a parent that has exited",
       {proc(21, 20, "powershell.exe", "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe")},
       {}},
      {"Word that started Word", {proc(20, 1, "winword.exe"), proc(22, 20, "winword.exe")}, {}},
      {"a numbered Tomcat that started cmd",
       {proc(30, 1, "tomcat9.exe"), proc(31, 30, "cmd.exe")},
       {"high Office or web server that started a command line"}},
  };
  for (const auto& c : cases) EXPECT_EQ(titles(processFindings(c.procs, "C:\\Windows")), c.want) << c.what;
}

TEST(ProcessFindings, EvidenceNamesTheProcessAndSamplesOnlyWhereTheRulesSay) {
  process temp = proc(4242, 1, "x.exe", "C:\\Users\\bob\\AppData\\Local\\Temp\\x.exe");
  temp.SHA256 = "ab12";
  process user = proc(11, 1, "y.exe", "C:\\Users\\bob\\AppData\\Roaming\\y.exe");
  process word = proc(20, 1, "WinWord.exe");
  process child = proc(21, 20, "cmd.exe", "C:\\Windows\\System32\\cmd.exe", "cmd /c whoami");
  auto found = processFindings({temp, user, word, child}, "C:\\Windows");
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].evidence,
            "PID 4242, user PC\\bob: C:\\Users\\bob\\AppData\\Local\\Temp\\x.exe, SHA-256 ab12");
  EXPECT_EQ(found[0].samplePath, temp.Path);
  EXPECT_EQ(found[0].sampleName, "pid4242-x.exe");
  EXPECT_EQ(found[1].evidence, "PID 11, user PC\\bob: C:\\Users\\bob\\AppData\\Roaming\\y.exe, SHA-256 ");
  EXPECT_EQ(found[1].samplePath, "");
  EXPECT_EQ(found[2].evidence, "winword.exe started PID 21, user PC\\bob: cmd /c whoami");
}

TEST(MissesCommandLines, CountsOnlyRealProcessesAndNeedsMoreThanHalf) {
  auto listOf = [](int total, int lacking) {
    std::vector<process> procs;
    for (int i = 0; i < total; ++i)
      procs.push_back(proc(100 + i, 1, "p.exe", "", i < lacking ? "" : "p.exe"));
    return procs;
  };
  EXPECT_TRUE(missesCommandLines(listOf(100, 51)));
  EXPECT_FALSE(missesCommandLines(listOf(100, 50)));
  // The idle process and System never have a command line and never count.
  auto withSystem = listOf(4, 2);
  withSystem.push_back(proc(0, 0, "[System Process]"));
  withSystem.push_back(proc(4, 0, "System"));
  EXPECT_FALSE(missesCommandLines(withSystem));
}

TEST(WmicCommandLines, PairsEachCommandWithTheProcessIdThatFollowsIt) {
  std::string output =
      "\r\n\r\nCommandLine=C:\\Windows\\system32\\svchost.exe -k netsvcs\r\nProcessId=1044\r\n\r\n"
      "CommandLine=\r\nProcessId=4\r\n\r\n"
      "CommandLine=\"C:\\x.exe\" a=b\r\nProcessId=x12\r\n"  // a broken ID maps nothing
      "ProcessId=77\r\n"                                    // the broken one's command was cleared
      "CommandLine=  spaced  \r\nProcessId=9\r\n";
  auto lines = wmicCommandLines(output);
  EXPECT_EQ(
      lines,
      (std::map<int64_t, std::string>{
          {1044, "C:\\Windows\\system32\\svchost.exe -k netsvcs"}, {4, ""}, {77, ""}, {9, "  spaced"}}));
}

TEST(CommandLineFrom, ReadsTheCountedTextOrSaysWhatToTryNext) {
  auto answer = [](std::u16string text, size_t size) {
    std::vector<std::byte> buf(size);
    size_t bytes = text.size() * 2;
    buf[0] = std::byte(bytes & 0xff);
    buf[1] = std::byte(bytes >> 8);
    for (size_t i = 0; i < text.size() && 16 + 2 * i + 1 < size; ++i) {
      buf[16 + 2 * i] = std::byte(text[i] & 0xff);
      buf[16 + 2 * i + 1] = std::byte(text[i] >> 8);
    }
    return buf;
  };
  auto whole = answer(u"cmd.exe /c dir", 1024);
  EXPECT_EQ(commandLineFrom(whole, 0, 44).text, "cmd.exe /c dir");
  // A long line (5000 characters) comes back whole once the buffer has the size asked for.
  auto longLine = answer(std::u16string(5000, u'x'), 16 + 10'000);
  EXPECT_EQ(commandLineFrom(longLine, 0, longLine.size()).text, std::string(5000, 'x'));
  auto withNul = answer(std::u16string(u"a\0b", 3), 64);
  EXPECT_EQ(commandLineFrom(withNul, 0, 22).text, "a");
  // A length the buffer cannot hold is not read past the buffer.
  auto lying = answer(u"xy", 20);
  lying[0] = std::byte{0xff};
  EXPECT_EQ(commandLineFrom(lying, 0, 20).text, "");
  EXPECT_EQ(commandLineFrom(std::span(whole).first(10), 0, 10).text, "");
  // Too small: the size the system asks for, unless it asks for nothing new or too much.
  std::vector<std::byte> small(1024);
  EXPECT_EQ(commandLineFrom(small, static_cast<long>(0xC0000004), 5000).retrySize, 5000u);
  EXPECT_EQ(commandLineFrom(small, static_cast<long>(0xC0000004), 1024).retrySize, 0u);
  EXPECT_EQ(commandLineFrom(small, static_cast<long>(0xC0000004), (1 << 20) + 1).retrySize, 0u);
  EXPECT_EQ(commandLineFrom(small, static_cast<long>(0xC0000003), 0).retrySize, 0u);
}

TEST(ProcessRecord, WritesPidParentAndNameAlwaysAndLeavesOutWhatIsEmpty) {
  process bare = proc(8, 0, "System");
  bare.User = "";
  EXPECT_EQ(nlohmann::ordered_json(bare).dump(), R"({"pid":8,"parent":0,"name":"System"})");
  process full = proc(5, 1, "a.exe", "C:\\a.exe", "a");
  full.Deleted = true;
  full.Started = "2026-01-02T03:04:05Z";
  full.SHA256 = "00";
  EXPECT_EQ(nlohmann::ordered_json(full).dump(),
            R"({"pid":5,"parent":1,"name":"a.exe","user":"PC\\bob","path":"C:\\a.exe","file_deleted":true,)"
            R"("command":"a","started":"2026-01-02T03:04:05Z","sha256":"00"})");
}
