#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <random>

#include "base/text.h"
#include "collect/primitives.h"
#include "collectors/host/processes.h"
#include "kit/plant.h"
#include "sys/windows.h"
#include "win/paths.h"

namespace {

// One of our helper programs copied to `path` and running there until the test ends.
class runningCopy {
 public:
  runningCopy(const std::string& helper, const std::string& path, const std::string& args) {
    if (!CopyFileW(u16w(helperPath(helper)).c_str(), u16w(path).c_str(), FALSE)) return;
    std::wstring line = u16w("\"" + path + "\" " + args);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &si, &pi))
      return;
    CloseHandle(pi.hThread);
    process_ = pi.hProcess;
    pid = pi.dwProcessId;
  }
  ~runningCopy() {
    if (!process_) return;
    TerminateProcess(process_, 1);
    WaitForSingleObject(process_, 5000);
    CloseHandle(process_);
  }
  runningCopy(const runningCopy&) = delete;
  runningCopy& operator=(const runningCopy&) = delete;

  DWORD pid = 0;

 private:
  HANDLE process_ = nullptr;
};

const lead* leadTitled(const std::vector<lead>& leads, const std::string& title) {
  for (const lead& l : leads)
    if (l.Title == title) return &l;
  return nullptr;
}

}  // namespace

// Under Wine the snapshot lists the prefix's own processes, so the test starts its own
// suspects: a program in the temporary folder and one with a Windows name in a public one.
TEST(StepProcesses, ListsRunningProgramsRaisesTheirLeadsAndSamplesThem) {
  // Wine's own temporary folder is not where Windows keeps one, so the test makes one there.
  std::string temp =
      envVar("USERPROFILE") + strf("\\AppData\\Local\\Temp\\quillmor-%08x", std::random_device{}());
  ASSERT_TRUE(makeFolders(temp).has_value());
  std::unique_ptr<std::string, void (*)(std::string*)> removed(&temp,
                                                               [](std::string* t) { (void)removeTree(*t); });
  runningCopy suspect("sleeper", temp + "\\evil.exe", "60000");
  ASSERT_NE(suspect.pid, 0u);
  std::string publicFolder = place().driveRoot + "users\\Public";
  CreateDirectoryW(u16w(publicFolder).c_str(), nullptr);
  std::string fakePath = publicFolder + "\\svchost.exe";
  runningCopy fake("sleeper", fakePath, "60000");
  ASSERT_NE(fake.pid, 0u);

  collection c;
  stepProcesses(*c.s);

  const process* seen = nullptr;
  for (const process& p : c.r->closeRecords().procs)
    if (p.PID == suspect.pid) seen = &p;
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(seen->Name, "evil.exe");
  EXPECT_EQ(lower(seen->Path), lower(temp + "\\evil.exe"));
  EXPECT_EQ(seen->SHA256.size(), 64u);
  EXPECT_FALSE(seen->Started.empty());
  EXPECT_FALSE(seen->User.empty());
  EXPECT_EQ(c.s->notes().found, strf("%zu processes", c.r->closeRecords().procs.size()));

  auto leads = c.r->leads.sorted();
  const lead* fromTemp = leadTitled(leads, "Program running from a temporary or public folder");
  ASSERT_NE(fromTemp, nullptr);
  EXPECT_EQ(fromTemp->Level, "medium");
  EXPECT_EQ(fromTemp->File, "processes.jsonl");
  bool named = false;
  for (const std::string& line : fromTemp->Evidence)
    named |= startsWith(line, strf("PID %lu, ", suspect.pid));
  EXPECT_TRUE(named);
  ASSERT_NE(leadTitled(leads, "Program with the name of a Windows component in the wrong place"), nullptr);

  auto entries = c.packaged();
  ASSERT_TRUE(entries.contains("processes.jsonl"));
  bool listed = false;
  for (size_t start = 0; start < entries["processes.jsonl"].size();) {
    size_t end = entries["processes.jsonl"].find('\n', start);
    auto row = nlohmann::json::parse(entries["processes.jsonl"].substr(start, end - start));
    listed |= row["pid"] == suspect.pid && row["name"] == "evil.exe";
    start = end + 1;
  }
  EXPECT_TRUE(listed);
  // Both rules that fire on the public copy sample it, and it is copied once.
  EXPECT_TRUE(entries.contains(strf("samples/pid%lu-evil.exe.sample", suspect.pid)));
  EXPECT_TRUE(entries.contains(strf("samples/pid%lu-svchost.exe.sample", fake.pid)));
  DeleteFileW(u16w(fakePath).c_str());
}
