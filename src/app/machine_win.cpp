#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/machine.h"
#include "sys/handles_win.h"
#include "sys/windows.h"
#include "win/paths.h"

void privilege(const std::string& name) {
  HANDLE opened = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &opened)) return;
  kernelHandle token(opened);
  LUID id{};
  if (!LookupPrivilegeValueW(nullptr, wz(u16(name)), &id)) return;
  TOKEN_PRIVILEGES wanted{};
  wanted.PrivilegeCount = 1;
  wanted.Privileges[0].Luid = id;
  wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  AdjustTokenPrivileges(token.get(), FALSE, &wanted, 0, nullptr, nullptr);
}

void lowPriority() {
  SetPriorityClass(GetCurrentProcess(), BELOW_NORMAL_PRIORITY_CLASS);
  for (const char* name : {"SeBackupPrivilege", "SeDebugPrivilege", "SeSecurityPrivilege"}) privilege(name);
  using isWow64Fn = BOOL(WINAPI*)(HANDLE, PBOOL);
  auto isWow64 = systemFunction<isWow64Fn>(L"kernel32.dll", "IsWow64Process");
  BOOL wow = FALSE;
  if (isWow64 && isWow64(GetCurrentProcess(), &wow) && wow) useSysnative();
}

int64_t freeSpace(const std::string& path) {
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(wz(u16(path)), &available, nullptr, nullptr)) return -1;
  return static_cast<int64_t>(available.QuadPart);
}

namespace {
// Console notifications arrive on a thread of the system's; they are only counted
// there, and the interrupt task does the work.
std::mutex interruptMu;
std::condition_variable interruptCv;
int waiting = 0;

BOOL WINAPI consoleHandler(DWORD kind) {
  if (kind != CTRL_C_EVENT && kind != CTRL_BREAK_EVENT) return FALSE;
  {
    std::lock_guard lock(interruptMu);
    if (waiting < 2) ++waiting;  // the queue holds two
  }
  interruptCv.notify_all();
  return TRUE;
}
}  // namespace

void onInterrupt(std::function<void()> press) {
  std::thread([press = std::move(press)] {
    for (;;) {
      {
        std::unique_lock lock(interruptMu);
        interruptCv.wait(lock, [] { return waiting > 0; });
        --waiting;
      }
      press();
    }
  }).detach();
  SetConsoleCtrlHandler(consoleHandler, TRUE);
}
