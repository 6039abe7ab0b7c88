#include <fcntl.h>
#include <io.h>

#include <algorithm>

#include "app/console.h"
#include "app/start.h"
#include "base/cmdline.h"
#include "sys/handles_win.h"
#include "sys/windows.h"

// After windows.h, which it needs; WIN32_LEAN_AND_MEAN leaves it out of there.
#include <shellapi.h>

// The command line as Windows keeps it, split by the same rules that quoteArg writes
// for, so that the elevated copy reads exactly the arguments of the first one.
std::vector<std::string> processArgs() {
  std::vector<std::string> args;
  int count = 0;
  localMemory<wchar_t*> list(CommandLineToArgvW(GetCommandLineW(), &count));
  if (!list) return args;
  for (int i = 0; i < count; ++i) args.push_back(narrow(std::wstring_view(list.get()[i])));
  return args;
}

// A hard working-set maximum would page the program out to stay under it; with
// QUOTA_LIMITS_HARDWS_MAX_DISABLE the maximum is soft and only tells the memory
// manager how far to trim us when memory runs short, which is what the ceiling is for.
// The processors are limited by affinity, so no thread of ours, including those of the
// libraries, runs on a third one.
void limitProcess() {
  HANDLE self = GetCurrentProcess();
  SIZE_T least = 0, most = 0;
  DWORD flags = 0;
  if (GetProcessWorkingSetSizeEx(self, &least, &most, &flags)) {
    SetProcessWorkingSetSizeEx(self, least, static_cast<SIZE_T>(memoryCeiling),
                               QUOTA_LIMITS_HARDWS_MIN_DISABLE | QUOTA_LIMITS_HARDWS_MAX_DISABLE);
  }
  DWORD_PTR processMask = 0, systemMask = 0;
  if (!GetProcessAffinityMask(self, &processMask, &systemMask)) return;
  DWORD_PTR kept = static_cast<DWORD_PTR>(keepProcessors(processMask, mostProcessors));
  if (kept != processMask) SetProcessAffinityMask(self, kept);
}

// In text mode the C runtime writes every line feed as CR LF; our texts are meant to
// reach files and pipes exactly as written, and the console shows a lone line feed well.
void rawOutput() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

// A console shows the bytes of WriteFile in its output code page, an OEM one as a rule,
// where UTF-8 comes out garbled; WriteConsoleW takes the text as it is. A file or pipe
// gets the UTF-8 bytes, so that what reads it sees the same text as a console would.
void writeText(std::FILE* to, std::string_view text) {
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(to)));
  DWORD mode = 0;
  if (h == nullptr || h == INVALID_HANDLE_VALUE || !GetConsoleMode(h, &mode)) {
    std::fwrite(text.data(), 1, text.size(), to);
    return;
  }
  std::fflush(to);
  std::u16string units = u16(text);
  // In pieces, since old consoles refuse large writes; a piece never ends between the
  // two halves of a surrogate pair.
  constexpr size_t piece = 8192;
  for (size_t at = 0; at < units.size();) {
    size_t n = std::min(piece, units.size() - at);
    if (n == piece && units[at + n - 1] >= 0xD800 && units[at + n - 1] <= 0xDBFF) --n;
    DWORD written = 0;
    if (!WriteConsoleW(h, reinterpret_cast<const wchar_t*>(units.data() + at), static_cast<DWORD>(n),
                       &written, nullptr) ||
        written == 0)
      return;
    at += written;
  }
}

bool isAdmin() {
  HANDLE opened = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened)) return false;
  kernelHandle token(opened);
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  return GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size) &&
         elevation.TokenIsElevated != 0;
}

bool interactive() {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  return in != nullptr && in != INVALID_HANDLE_VALUE && GetConsoleMode(in, &mode);
}

// The full path of the running program; the buffer grows for long paths.
static std::wstring programPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 6; ++attempt) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
  return {};
}

static std::wstring currentFolder() {
  DWORD need = GetCurrentDirectoryW(0, nullptr);
  if (need == 0) return {};
  std::wstring folder(need, L'\0');
  DWORD n = GetCurrentDirectoryW(need, folder.data());
  if (n == 0 || n >= need) return {};
  folder.resize(n);
  return folder;
}

using shellExecuteFn = HINSTANCE(WINAPI*)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);

// Looked up at run time so that a system without it costs only the restart.
static shellExecuteFn shellExecute() {
  return systemFunction<shellExecuteFn>(L"shell32.dll", "ShellExecuteW");
}

static bool runElevatedWide(const std::wstring& program, std::span<const std::string> args) {
  shellExecuteFn run = shellExecute();
  if (!run) return false;
  std::wstring parameters = u16w(joinArgs(args));
  std::wstring folder = currentFolder();
  HINSTANCE started =
      run(nullptr, L"runas", program.c_str(), parameters.c_str(), folder.c_str(), SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(started) > 32;
}

bool runElevated(const std::string& program, std::span<const std::string> args) {
  return runElevatedWide(u16w(program), args);
}

bool restartElevated() {
  std::wstring program = programPath();
  if (program.empty()) return false;
  std::vector<std::string> args = processArgs();
  if (!args.empty()) args.erase(args.begin());
  args = elevatedArgs(args);
  return runElevatedWide(program, args);
}
