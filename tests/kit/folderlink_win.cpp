#include <vector>

#include "kit/folderlink.h"
#include "sys/file.h"
#include "sys/syserror.h"
#include "sys/windows.h"

// Wine 8 answers CreateSymbolicLinkW with success but makes nothing, and refuses junctions
// (FSCTL_SET_REPARSE_POINT fails with ERROR_NOT_SUPPORTED). What it does have: a Unix
// symbolic link to a folder inside the prefix shows as a folder with the reparse-point
// attribute, as a link or a junction does on Windows. So when the Windows way made nothing,
// the host's ln makes the link and its rm removes it; Wine starts them like any program.
namespace {

std::string unixName(const std::string& path) {
  using converter = char* (*)(const wchar_t*);
  auto toUnix = reinterpret_cast<converter>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!toUnix) return {};
  char* name = toUnix(u16w(path).c_str());
  std::string out = name ? name : "";
  HeapFree(GetProcessHeap(), 0, name);
  return out;
}

// Runs a host program on Windows paths; done tells when it has had its effect.
status runOnHost(const char* program, const std::string& options, const std::vector<std::string>& paths,
                 bool (*done)(const std::string&), const std::string& watched) {
  std::string line = std::string("Z:\\usr\\bin\\") + program + " " + options;
  for (const std::string& path : paths) {
    std::string name = unixName(path);
    if (name.empty()) return fail("not under Wine");
    line += " " + name;
  }
  std::wstring wideLine = u16w(line);
  std::wstring exe = u16w(std::string("Z:\\usr\\bin\\") + program);
  STARTUPINFOW start{};
  start.cb = sizeof start;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(exe.c_str(), wideLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start,
                      &started))
    return std::unexpected(lastError(program, watched));
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  // The handle of a host program is signalled when it starts, not when it ends.
  for (int i = 0; i < 200 && !done(watched); ++i) Sleep(25);
  return {};
}

bool present(const std::string& path) { return exists(path); }
bool absent(const std::string& path) { return !exists(path); }

}  // namespace

status makeFolderLink(const std::string& link, const std::string& target) {
  if (CreateSymbolicLinkW(u16w(link).c_str(), u16w(target).c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) &&
      exists(link))
    return {};
  if (auto made = runOnHost("ln", "-s", {target, link}, present, link); !made) return made;
  if (!exists(link)) return fail("the link was not made");
  return {};
}

void removeFolderLink(const std::string& link) {
  if (RemoveDirectoryW(u16w(link).c_str())) return;
  (void)runOnHost("rm", "", {link}, absent, link);
}
