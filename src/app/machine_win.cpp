#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/machine.h"
#include "sys/windows.h"
#include "win/paths.h"

void privilege(const std::string& name) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return;
  LUID id{};
  if (LookupPrivilegeValueW(nullptr, wz(u16(name)), &id)) {
    TOKEN_PRIVILEGES wanted{};
    wanted.PrivilegeCount = 1;
    wanted.Privileges[0].Luid = id;
    wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    AdjustTokenPrivileges(token, FALSE, &wanted, 0, nullptr, nullptr);
  }
  CloseHandle(token);
}

void lowPriority() {
  SetPriorityClass(GetCurrentProcess(), BELOW_NORMAL_PRIORITY_CLASS);
  for (const char* name : {"SeBackupPrivilege", "SeDebugPrivilege", "SeSecurityPrivilege"}) privilege(name);
  using isWow64Fn = BOOL(WINAPI*)(HANDLE, PBOOL);
  auto isWow64 = reinterpret_cast<isWow64Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "IsWow64Process")));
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
int interrupts = 0;

BOOL WINAPI consoleHandler(DWORD kind) {
  if (kind != CTRL_C_EVENT && kind != CTRL_BREAK_EVENT) return FALSE;
  {
    std::lock_guard lock(interruptMu);
    if (interrupts < 2) ++interrupts;  // the queue holds two
  }
  interruptCv.notify_all();
  return TRUE;
}
}  // namespace

void onInterrupt(std::function<void()> first, std::function<void()> second) {
  std::thread([first = std::move(first), second = std::move(second)] {
    std::unique_lock lock(interruptMu);
    interruptCv.wait(lock, [] { return interrupts >= 1; });
    lock.unlock();
    first();
    lock.lock();
    interruptCv.wait(lock, [] { return interrupts >= 2; });
    lock.unlock();
    second();
  }).detach();
  SetConsoleCtrlHandler(consoleHandler, TRUE);
}
