#include "collectors/logs/eventfiles.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "collect/primitives.h"

namespace {

using list = std::vector<std::string>;
constexpr int64_t MiB = 1 << 20;
const std::string window = "*[System[TimeCreated[timediff(@SystemTime) <= 2592000000]]]";

list leftovers(const std::string& folder) {
  list names;
  for (const std::string& name : listFolder(folder).value_or(list{}))
    if (name.starts_with(".events-")) names.push_back(name);
  return names;
}

// Stands for EvtExportLog, which Wine lacks: writes an export of the planted size for a
// channel, or fails with the planted code; remembers what it was asked.
struct exports {
  std::map<std::string, int64_t> sizes;
  std::map<std::string, long> failures;
  list asked;  // channel, query
  list targets;

  exportCall call() {
    return [this](const std::string& channel, const std::string& query, const std::string& target) -> status {
      asked.push_back(channel + " " + query);
      targets.push_back(target);
      if (auto f = failures.find(channel); f != failures.end())
        return std::unexpected(error{{}, {}, f->second, "Access is denied"});
      auto f = osFile::createNew(target);
      if (!f) return std::unexpected(f.error());
      return f->writeAll(asBytes(std::string(static_cast<size_t>(sizes[channel]), 'E')));
    };
  }
};

}  // namespace

// The logs as the program's description lists them, written out on their own: a mistyped
// channel is passed over as a log the machine lacks, without a word.
TEST(EventChannels, TheThirtyThreeLogsInTheirOrder) {
  const list described = {
      "Security",
      "System",
      "Application",
      "Windows PowerShell",
      "Microsoft-Windows-PowerShell/Operational",
      "PowerShellCore/Operational",
      "Microsoft-Windows-Sysmon/Operational",
      "Microsoft-Windows-Windows Defender/Operational",
      "Microsoft-Windows-TaskScheduler/Operational",
      "Microsoft-Windows-TerminalServices-LocalSessionManager/Operational",
      "Microsoft-Windows-TerminalServices-RemoteConnectionManager/Operational",
      "Microsoft-Windows-RemoteDesktopServices-RdpCoreTS/Operational",
      "Microsoft-Windows-TerminalServices-RDPClient/Operational",
      "Microsoft-Windows-WMI-Activity/Operational",
      "Microsoft-Windows-WinRM/Operational",
      "Microsoft-Windows-Bits-Client/Operational",
      "Microsoft-Windows-Windows Firewall With Advanced Security/Firewall",
      "Microsoft-Windows-DNS-Client/Operational",
      "Microsoft-Windows-SMBServer/Security",
      "Microsoft-Windows-SMBServer/Operational",
      "Microsoft-Windows-SmbClient/Security",
      "Microsoft-Windows-NTLM/Operational",
      "Microsoft-Windows-AppLocker/EXE and DLL",
      "Microsoft-Windows-AppLocker/MSI and Script",
      "Microsoft-Windows-CodeIntegrity/Operational",
      "Microsoft-Windows-Shell-Core/Operational",
      "Microsoft-Windows-Kernel-PnP/Configuration",
      "Microsoft-Windows-DriverFrameworks-UserMode/Operational",
      "Microsoft-Windows-PrintService/Admin",
      "Microsoft-Windows-User Profile Service/Operational",
      "OpenSSH/Operational",
      "Directory Service",
      "DNS Server",
  };
  EXPECT_EQ(eventChannels, described);
}

TEST(ExportQuery, LargeLogsAndFullDisksKeepTheTimeWindow) {
  struct {
    std::string what;
    int64_t size, free;
    bool quick, cut;
  } cases[] = {
      {"2 GiB", 2048 * MiB, -1, false, true},
      {"500 MiB on a disk with 900 MiB free", 500 * MiB, 900 * MiB, false, true},
      {"500 MiB on a disk with 1200 MiB free", 500 * MiB, 1200 * MiB, false, false},
      {"500 MiB, free space unknown", 500 * MiB, -1, false, false},
      {"500 MiB, free space reported as 0", 500 * MiB, 0, false, false},
      {"exactly 600 MiB", 600 * MiB, -1, false, false},
      {"150 MiB with -quick", 150 * MiB, -1, true, true},
      {"100 MiB with -quick", 100 * MiB, -1, true, false},
      {"a size that cannot be read", -1, 10, false, false},
  };
  for (const auto& c : cases) {
    exportChoice q = exportQuery(c.size, c.free, c.quick, 30);
    EXPECT_EQ(q.cut, c.cut) << c.what;
    EXPECT_EQ(q.query, c.cut ? window : "*") << c.what;
  }
  EXPECT_EQ(exportQuery(1, 1, false, 2).query, "*[System[TimeCreated[timediff(@SystemTime) <= 172800000]]]");
}

TEST(CollectEventFiles, ExportsCopiesAndFallsBackToTheLiveFile) {
  collection c;
  std::string logs = c.folder("winevt/Logs");
  c.putSparse("winevt/Logs/Application.evtx", 700 * MiB);
  c.put("winevt/Logs/System.evtx", "live system log");
  c.put("winevt/Logs/Microsoft-Windows-Sysmon%4Operational.evtx", "live sysmon log");

  exports ex;
  ex.sizes = {{"Security", 69633},
              {"Application", 70000},
              {"Microsoft-Windows-PowerShell/Operational", 100000},
              {"Microsoft-Windows-PrintService/Admin", 69632}};  // no events: not kept
  ex.failures = {{"System", 5},
                 {"Microsoft-Windows-Sysmon/Operational", 5},
                 {"Directory Service", 15007},
                 {"DNS Server", 2},
                 {"OpenSSH/Operational", 1168}};

  collectEventFiles(*c.s, {logs, ex.call(), [](const std::string&) { return int64_t{-1}; }});

  EXPECT_EQ(c.notes(),
            (list{"System: Access is denied", "Application is 700 MB, only its last 30 days were kept",
                  "Microsoft-Windows-Sysmon/Operational: Access is denied"}));
  EXPECT_EQ(c.s->notes().found, "5 logs");
  ASSERT_EQ(ex.asked.size(), 33u);
  EXPECT_EQ(ex.asked[0], "Security *");
  EXPECT_EQ(ex.asked[2], "Application " + window);
  for (size_t i = 0; i < ex.targets.size(); ++i) {
    EXPECT_TRUE(ex.targets[i].starts_with(joinPath(c.out.path(), ".events-"))) << ex.targets[i];
    EXPECT_TRUE(ex.targets[i].ends_with(pathSeparator() + std::to_string(i) + ".evtx")) << ex.targets[i];
  }
  EXPECT_EQ(leftovers(c.out.path()), list{});

  auto entries = c.packaged();
  list names;
  for (const auto& [name, data] : entries) names.push_back(name + " " + std::to_string(data.size()));
  EXPECT_EQ(names, (list{"events/Application.evtx 70000",
                         "events/Microsoft-Windows-PowerShell_Operational.evtx 100000",
                         "events/Microsoft-Windows-Sysmon/Operational.evtx 15", "events/Security.evtx 69633",
                         "events/System.evtx 15"}));
}

TEST(CollectEventFiles, WithoutWorkingFunctionsOneNoteAndNoFolderLeft) {
  struct {
    std::string what;
    bool missing;  // no function at all, else one that answers 120
    size_t asked;
  } cases[] = {{"no export function", true, 0}, {"an export function that is a stub", false, 1}};
  for (const auto& c : cases) {
    collection col;
    exports ex;
    for (const std::string& channel : eventChannels) ex.failures[channel] = 120;
    collectEventFiles(*col.s, {col.folder("logs"), c.missing ? exportCall{} : ex.call(), {}});
    EXPECT_EQ(col.notes(), list{"this Windows version has no event log functions"}) << c.what;
    EXPECT_EQ(col.s->notes().found, "") << c.what;
    EXPECT_EQ(ex.asked.size(), c.asked) << c.what;
    EXPECT_EQ(leftovers(col.out.path()), list{}) << c.what;
  }
}

TEST(CollectEventFiles, AStopEndsTheExportsAndTheFolderGoes) {
  collection c;
  exports ex;
  ex.sizes["Security"] = 80000;
  ex.failures["System"] = 15007;
  exportCall inner = ex.call();
  // Told to stop during the second export; the copy of the first is in the package by then.
  exportCall stopping = [&](const std::string& channel, const std::string& query, const std::string& target) {
    if (channel == "System") c.s->stop.request_stop();
    return inner(channel, query, target);
  };
  collectEventFiles(*c.s, {c.folder("logs"), stopping, {}});
  EXPECT_EQ(ex.asked, (list{"Security *", "System *"}));
  EXPECT_EQ(c.s->notes().found, "1 logs");
  EXPECT_EQ(leftovers(c.out.path()), list{});
  EXPECT_EQ(c.entryNames(), list{"events/Security.evtx"});
}
