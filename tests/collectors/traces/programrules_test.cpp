#include "collectors/traces/programrules.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "collectors/traces/tracerules.h"

namespace {

const std::string since = "2024-03-01T00:00:00Z";

}  // namespace

TEST(GoneRuns, NamesTheNewestRunOfEachMissingProgramInTheWindow) {
  std::vector<started> runs = {
      {prefetchSource, "C:\\PerfLogs\\svc.exe", "2024-03-05T10:00:00Z", "", 7},
      {activitySource, "C:\\PerfLogs\\svc.exe", "2024-03-04T10:00:00Z", "alice", 0},  // older run, same file
      {desktopSource, "C:\\Users\\alice\\Downloads\\Tool.EXE", "2024-03-03T09:00:00Z", "alice", 2},
      {prefetchSource, "C:\\Windows\\System32\\cmd.exe", "2024-03-03T08:00:00Z", "", 30},  // still there
      {prefetchSource, "C:\\Temp\\old.exe", "2024-02-01T00:00:00Z", "", 1},  // before the window
      {cacheSource, "C:\\Temp\\cached.exe", "2024-03-05T00:00:00Z", "", 0},  // no run time
      {desktopSource, "{1AC14E77-02E7-4E5D-B744-2EB1AE5198B7}\\cmd.exe", "2024-03-05T00:00:00Z", "", 1},
      {prefetchSource, "\\VOLUME{01d-abcd}\\X\\Y.EXE", "2024-03-05T00:00:00Z", "", 1},  // no drive known
      {prefetchSource, "C:\\Temp\\notime.exe", "", "", 1},
  };
  std::set<std::string> present = {"C:\\Windows\\System32\\cmd.exe"};
  std::vector<std::string> asked;
  auto onDisk = [&](const std::string& path) {
    asked.push_back(path);
    return present.contains(path);
  };
  std::map<std::string, std::string> sha1 = {{"c:\\users\\alice\\downloads\\tool.exe", "ab12"}};

  EXPECT_EQ(goneRuns(runs, since, onDisk, sha1),
            (std::vector<std::string>{"2024-03-05T10:00:00Z prefetch C:\\PerfLogs\\svc.exe",
                                      "2024-03-03T09:00:00Z started from the desktop "
                                      "C:\\Users\\alice\\Downloads\\Tool.EXE SHA-1 ab12"}));
  // Each path is looked up once, however many runs name it.
  EXPECT_EQ(asked.size(), 3u);
}

TEST(BigSenders, AddsUpEachProgramInAUserFolderWithinTheWindow) {
  bigSenders senders(since, "C:\\Windows");
  const int64_t mib = 1 << 20;
  senders.add("C:\\Users\\bob\\AppData\\Local\\Temp\\rclone.exe", "2024-03-02T10:00:00Z", 60 * mib);
  senders.add("C:\\Users\\bob\\AppData\\Local\\Temp\\rclone.exe", "2024-03-02T11:00:00Z", 50 * mib);
  senders.add("C:\\Users\\bob\\AppData\\Local\\Temp\\rclone.exe", "2024-02-20T11:00:00Z",
              500 * mib);  // before
  senders.add("C:\\Users\\bob\\Downloads\\small.exe", "2024-03-02T10:00:00Z", 99 * mib);
  senders.add("C:\\Program Files\\Browser\\browser.exe", "2024-03-02T10:00:00Z", 900 * mib);  // not writable
  senders.add("svchost.exe [DoSvc]", "2024-03-02T10:00:00Z", 900 * mib);                      // a service
  senders.add("C:\\Users\\bob\\Downloads\\big.exe", "2024-03-03T00:00:00Z", INT64_MAX);
  senders.add("C:\\Users\\bob\\Downloads\\big.exe", "2024-03-03T01:00:00Z", INT64_MAX);  // saturates
  senders.add("C:\\Users\\bob\\Downloads\\neg.exe", "2024-03-03T01:00:00Z", -5);

  EXPECT_EQ(
      senders.lines(muchSent),
      (std::vector<std::string>{
          "C:\\Users\\bob\\Downloads\\big.exe sent 8796093022208.0 MiB between 2024-03-03T00:00:00Z and "
          "2024-03-03T01:00:00Z",
          "C:\\Users\\bob\\AppData\\Local\\Temp\\rclone.exe sent 110.0 MiB between 2024-03-02T10:00:00Z and "
          "2024-03-02T11:00:00Z"}));
}

TEST(RemoteService, KnowsTheServicesOfRemoteExecutionTools) {
  struct {
    const char* path;
    bool want;
  } cases[] = {
      {"C:\\Windows\\PSEXESVC.EXE", true},
      {"c:\\windows\\psexesvc.exe", true},
      {"PSEXESVC.EXE", true},
      {"C:\\Windows\\PAExec-1234-WORKSTATION.exe", true},
      {"C:\\Windows\\RemComSvc.exe", true},
      {"C:\\Windows\\csexecsvc.exe", true},
      {"C:\\Tools\\PsExec.exe", false},  // the client, on the machine it was run from
      {"C:\\Windows\\PSEXESVC.EXE.bak", false},
      {"C:\\Windows\\paexec", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(remoteService(c.path), c.want) << c.path;
}
