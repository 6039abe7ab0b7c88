// tlhelp32.h needs the Windows types first.
// clang-format off
#include "sys/windows.h"
#include <tlhelp32.h>
#include <sddl.h>
// clang-format on

#include <mutex>

#include "base/filetime.h"
#include "base/stamp.h"
#include "base/text.h"
#include "base/toutf8.h"
#include "collect/cmd.h"
#include "collect/filehash.h"
#include "collect/lines.h"
#include "collect/sample.h"
#include "collectors/host/processes.h"
#include "collectors/host/processrules.h"
#include "engine/run.h"
#include "engine/step.h"
#include "package/bundle.h"
#include "sys/file.h"
#include "sys/handles_win.h"
#include "sys/syserror.h"
#include "sys/windows.h"
#include "win/paths.h"
#include "win/profiles.h"

using namespace std::chrono_literals;

namespace {

using queryImageName = BOOL(WINAPI*)(HANDLE, DWORD, LPWSTR, PDWORD);
using queryProcess = LONG(NTAPI*)(HANDLE, ULONG, PVOID, ULONG, PULONG);

constexpr ULONG commandLineClass = 60;

std::string imagePath(HANDLE process) {
  static auto query = systemFunction<queryImageName>(L"kernel32.dll", "QueryFullProcessImageNameW");
  if (!query) return "";
  std::wstring buf(32768, L'\0');
  DWORD size = static_cast<DWORD>(buf.size());
  if (!query(process, 0, buf.data(), &size)) return "";
  return narrow(std::wstring_view(buf.data(), std::min<size_t>(size, buf.size())));
}

std::string commandLine(HANDLE process) {
  static auto query = systemFunction<queryProcess>(L"ntdll.dll", "NtQueryInformationProcess");
  if (!query) return "";
  std::vector<std::byte> buf(1024);
  for (int call = 0; call < 4; ++call) {
    ULONG returned = 0;
    LONG status = query(process, commandLineClass, buf.data(), static_cast<ULONG>(buf.size()), &returned);
    commandLineAnswer answer = commandLineFrom(buf, status, returned);
    if (answer.retrySize == 0) return answer.text;
    buf.assign(answer.retrySize, std::byte{0});
  }
  return "";
}

std::string startTime(HANDLE process) {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return "";
  return stamp(fromFiletime(static_cast<uint64_t>(created.dwHighDateTime) << 32 | created.dwLowDateTime));
}

std::string owner(HANDLE process) {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &raw)) return "";
  kernelHandle token(raw);
  std::vector<std::byte> buf(50);
  DWORD needed = 0;
  for (int tries = 0; tries < 4; ++tries) {
    if (GetTokenInformation(token.get(), TokenUser, buf.data(), static_cast<DWORD>(buf.size()), &needed)) {
      const auto* user = reinterpret_cast<const TOKEN_USER*>(buf.data());
      wchar_t* made = nullptr;
      if (!ConvertSidToStringSidW(user->User.Sid, &made)) return "";
      localMemory<wchar_t> text(made);
      return sidName(narrow(std::wstring_view(text.get())));
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed <= buf.size() || needed > 64 * 1024) return "";
    buf.resize(needed);
  }
  return "";
}

// Everything the system tells about one listed process beyond the snapshot's fields.
void describe(run& r, process& p) {
  kernelHandle handle(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(p.PID)));
  if (!handle) return;
  p.Path = imagePath(handle.get());
  p.Command = shortText(commandLine(handle.get()), commandChars);
  p.Started = startTime(handle.get());
  p.User = owner(handle.get());
  handle.reset();
  if (p.Path.empty()) return;
  auto info = statPath(longPath(p.Path), true);
  if (!info) {
    p.Deleted = info.error().notFound();
    return;
  }
  p.SHA256 = hash(r, p.Path, *info).SHA256;
}

}  // namespace

void oldCommandLines(step& s, std::vector<process>& procs) {
  captured got = cmd(s, 40s, "wmic", {"process", "get", "ProcessId,CommandLine", "/format:list"});
  if (got.err) {
    s.warn("command lines of processes are missing: %s", got.err->text().c_str());
    return;
  }
  auto lines = wmicCommandLines(toUTF8(got.output));
  for (process& p : procs) {
    if (!p.Command.empty()) continue;
    auto it = lines.find(p.PID);
    p.Command = it == lines.end() ? "" : shortText(it->second, commandChars);
  }
}

void stepProcesses(step& s) {
  winFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) {
    s.warn("%s", lastError("process list").text().c_str());
    return;
  }
  std::vector<process> procs;
  DWORD self = GetCurrentProcessId();
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more && !s.over();
       more = Process32NextW(snapshot.get(), &entry)) {
    process p;
    p.PID = entry.th32ProcessID;
    p.Parent = entry.th32ParentProcessID;
    p.Name = narrow(std::wstring_view(entry.szExeFile, wcsnlen(entry.szExeFile, MAX_PATH)));
    if (entry.th32ProcessID != self) describe(s.r, p);
    procs.push_back(std::move(p));
  }
  snapshot.reset();
  if (missesCommandLines(procs)) oldCommandLines(s, procs);

  for (const processFinding& f : processFindings(procs, place().windows)) {
    s.r.leads.add(f.level, f.title, f.why, "processes.jsonl", f.evidence);
    if (!f.samplePath.empty()) sample(s, f.samplePath, f.sampleName);
  }
  writeLines(s, "processes.jsonl", procs);
  s.say("%zu processes", procs.size());
  s.r.publish(s.name, [&](recordLists& l) { l.procs = std::move(procs); });
}
