#include "collectors/traces/prefetchrecord.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

const std::string volumeC = "\\VOLUME{01d830aab7b763ce-46b7c36b}";
const std::string volumeD = "\\VOLUME{01d9000000000000-0000d00d}";
const std::string deviceC = "\\DEVICE\\HARDDISKVOLUME2";
const std::map<uint32_t, std::string> drives = {{0x46B7C36B, "C:"}, {0x0000D00D, "D:"}, {0x22222222, "E:"}};

prefetchFile fileOf(std::string exe, std::vector<std::string> files, std::vector<prefetchVolume> volumes) {
  prefetchFile f;
  f.version = 30;
  f.executable = std::move(exe);
  f.hash = 0x0BD30981;
  f.runCount = 3;
  f.files = std::move(files);
  f.volumes = std::move(volumes);
  return f;
}

}  // namespace

TEST(PrefetchRecord, PathIsTheProgramsLoadedFileOnItsDrive) {
  const prefetchVolume c{volumeC, 0x46B7C36B, 0}, d{volumeD, 0x0000D00D, 0}, c7{deviceC, 0x46B7C36B, 0},
      unknown{"\\VOLUME{01d8000000000000-12345678}", 0x12345678, 0};
  struct {
    const char* what;
    prefetchFile f;
    std::string path;
  } cases[] = {
      {"a \\VOLUME path on a known drive",
       fileOf("CMD.EXE",
              {volumeC + "\\WINDOWS\\SYSTEM32\\NTDLL.DLL", volumeC + "\\WINDOWS\\SYSTEM32\\CMD.EXE"}, {c}),
       "C:\\WINDOWS\\SYSTEM32\\CMD.EXE"},
      {"a \\DEVICE path of older Windows", fileOf("P.EXE", {deviceC + "\\PERFLOGS\\P.EXE"}, {c7}),
       "C:\\PERFLOGS\\P.EXE"},
      {"the second of two volumes",
       fileOf("TOOL.EXE", {volumeC + "\\X.DLL", volumeD + "\\TOOLS\\TOOL.EXE"}, {c, d}),
       "D:\\TOOLS\\TOOL.EXE"},
      {"a volume whose serial is unknown stays as stored",
       fileOf("A.EXE", {unknown.device + "\\A.EXE"}, {unknown}), unknown.device + "\\A.EXE"},
      {"a device path the file does not list stays as stored",
       fileOf("A.EXE", {"\\VOLUME{01d8000000000000-22222222}\\A.EXE"}, {c}),
       "\\VOLUME{01d8000000000000-22222222}\\A.EXE"},
      {"the executable's name in other letter case", fileOf("Cmd.exe", {volumeC + "\\WINDOWS\\cmd.EXE"}, {c}),
       "C:\\WINDOWS\\cmd.EXE"},
      {"a name cut to 29 characters is a prefix of the real one",
       fileOf("MICROSOFTEDGEUPDATESETUP_X86_",
              {volumeC + "\\WINDOWS\\SYSTEM32\\NTDLL.DLL",
               volumeC + "\\TEMP\\MICROSOFTEDGEUPDATESETUP_X86_1.3.161.35.EXE"},
              {c}),
       "C:\\TEMP\\MICROSOFTEDGEUPDATESETUP_X86_1.3.161.35.EXE"},
      {"a shorter name is no prefix", fileOf("CMD.EXE", {volumeC + "\\WINDOWS\\CMD.EXE.MUI"}, {c}), ""},
      {"only the last element counts", fileOf("CMD.EXE", {volumeC + "\\CMD.EXE\\X.DLL"}, {c}), ""},
      {"no loaded file is the program", fileOf("GONE.EXE", {volumeC + "\\WINDOWS\\NTDLL.DLL"}, {c}), ""},
      {"of several matches the first",
       fileOf("RUNDLL32.EXE",
              {volumeC + "\\WINDOWS\\SYSWOW64\\RUNDLL32.EXE", volumeC + "\\WINDOWS\\SYSTEM32\\RUNDLL32.EXE"},
              {c}),
       "C:\\WINDOWS\\SYSWOW64\\RUNDLL32.EXE"},
      {"a volume prefix that only begins the same", fileOf("A.EXE", {volumeC + "X\\A.EXE"}, {c}),
       volumeC + "X\\A.EXE"},
      {"no name", fileOf("", {volumeC + "\\A.EXE"}, {c}), ""},
  };
  for (const auto& c : cases) {
    prefetchRun r = prefetchRecord(c.f, "X.EXE-0BD30981.pf", drives);
    EXPECT_EQ(r.Path, c.path) << c.what;
    EXPECT_EQ(r.Executable, c.f.executable) << c.what;
  }
}

TEST(PrefetchRecord, RecordKeepsTheFileRunsAndHashInItsOrder) {
  prefetchFile f = fileOf("CMD.EXE", {volumeC + "\\WINDOWS\\SYSTEM32\\CMD.EXE"}, {{volumeC, 0x46B7C36B, 0}});
  f.hash = 0x0ABCDEF1;
  f.runCount = 10;
  // Two runs a fraction of a second apart keep their order in the text.
  f.lastRuns = {132982447024449180, 132910116413238668, 132910116413232580};
  prefetchRun r = prefetchRecord(f, "CMD.EXE-0ABCDEF1.pf", drives);
  EXPECT_EQ(r.Hash, "0ABCDEF1");
  EXPECT_EQ(r.File, "CMD.EXE-0ABCDEF1.pf");
  nlohmann::ordered_json j = r;
  EXPECT_EQ(
      j.dump(),
      R"({"executable":"CMD.EXE","path":"C:\\WINDOWS\\SYSTEM32\\CMD.EXE","run_count":10,)"
      R"("last_run":"2022-05-28T20:51:42.4449180Z","run_2":"2022-03-06T03:40:41.3238668Z",)"
      R"("run_3":"2022-03-06T03:40:41.3232580Z","prefetch_hash":"0ABCDEF1","file":"CMD.EXE-0ABCDEF1.pf"})");
}

TEST(PrefetchRecord, NoRunsStillGiveALastRunField) {
  prefetchFile f = fileOf("A.EXE", {}, {});
  f.lastRuns = {0};
  nlohmann::ordered_json j = prefetchRecord(f, "A.EXE-00000001.pf", drives);
  EXPECT_EQ(j.dump(),
            R"({"executable":"A.EXE","path":"","run_count":3,"last_run":"","prefetch_hash":"0BD30981",)"
            R"("file":"A.EXE-00000001.pf"})");
}
