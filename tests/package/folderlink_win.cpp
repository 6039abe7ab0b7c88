#include "folderlink.h"
#include "sys/file.h"
#include "sys/windows.h"

// Wine 8 answers CreateSymbolicLinkW with success but makes nothing, and refuses junctions
// (FSCTL_SET_REPARSE_POINT fails with ERROR_NOT_SUPPORTED). What it does have: a Unix
// symbolic link to a folder inside the prefix shows as a folder with the reparse-point
// attribute, as a link or a junction does on Windows. So when the Windows way made nothing,
// the host's ln makes the link; Wine starts it like any program.
static status linkWithUnixLn(const std::string& link, const std::string& target) {
  using unixName = char* (*)(const wchar_t*);
  auto toUnix = reinterpret_cast<unixName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!toUnix) return fail("not under Wine");
  char* unixLink = toUnix(u16w(link).c_str());
  char* unixTarget = toUnix(u16w(target).c_str());
  std::string command =
      std::string("Z:\\usr\\bin\\ln -s ") + (unixTarget ? unixTarget : "") + " " + (unixLink ? unixLink : "");
  HeapFree(GetProcessHeap(), 0, unixLink);
  HeapFree(GetProcessHeap(), 0, unixTarget);
  std::wstring line = u16w(command);
  STARTUPINFOW start{};
  start.cb = sizeof start;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(L"Z:\\usr\\bin\\ln", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start,
                      &started))
    return std::unexpected(lastError("ln", link));
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  // The handle of a Unix program is signalled when it starts, not when it ends.
  for (int i = 0; i < 200 && !exists(link); ++i) Sleep(25);
  return {};
}

status makeFolderLink(const std::string& link, const std::string& target) {
  if (CreateSymbolicLinkW(u16w(link).c_str(), u16w(target).c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) &&
      exists(link))
    return {};
  if (auto made = linkWithUnixLn(link, target); !made) return made;
  if (!exists(link)) return fail("the link was not made");
  return {};
}
