// Writes its current folder and its arguments after the first, each ended by a NUL, to
// the file named by the first argument; the file appears whole, under its final name.
// Tests start it to see what a started program really received.

#ifdef _WIN32
#include <windows.h>
// shellapi.h needs windows.h before it.
#include <shellapi.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <string>
#include <vector>

#ifdef _WIN32
static std::string utf8(const wchar_t* text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  out.pop_back();
  return out;
}

static std::vector<std::string> arguments(int, char**) {
  std::vector<std::string> args;
  int count = 0;
  wchar_t** list = CommandLineToArgvW(GetCommandLineW(), &count);
  for (int i = 0; list && i < count; ++i) args.push_back(utf8(list[i]));
  if (list) LocalFree(list);
  return args;
}

static std::string currentFolder() {
  wchar_t folder[4 * MAX_PATH];
  DWORD n = GetCurrentDirectoryW(4 * MAX_PATH, folder);
  return n > 0 && n < 4 * MAX_PATH ? utf8(folder) : std::string();
}

static std::wstring utf16(const std::string& text) {
  int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  if (n <= 1) return {};
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), n);
  out.pop_back();
  return out;
}

static std::FILE* create(const std::string& path) { return _wfopen(utf16(path).c_str(), L"wb"); }

static bool moveOver(const std::string& from, const std::string& to) {
  return MoveFileExW(utf16(from).c_str(), utf16(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}
#else
static std::vector<std::string> arguments(int argc, char** argv) { return {argv, argv + argc}; }

static std::string currentFolder() {
  char folder[4096];
  return getcwd(folder, sizeof folder) ? folder : "";
}

static std::FILE* create(const std::string& path) { return std::fopen(path.c_str(), "wb"); }

static bool moveOver(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}
#endif

int main(int argc, char** argv) {
  std::vector<std::string> args = arguments(argc, argv);
  if (args.size() < 2) return 2;
  std::string report = currentFolder() + '\0';
  for (size_t i = 2; i < args.size(); ++i) report += args[i] + '\0';
  std::string partial = args[1] + ".partial";
  std::FILE* f = create(partial);
  if (!f) return 1;
  bool written = std::fwrite(report.data(), 1, report.size(), f) == report.size();
  written = std::fclose(f) == 0 && written;
  return written && moveOver(partial, args[1]) ? 0 : 1;
}
