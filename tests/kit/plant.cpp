#include "kit/plant.h"

#include <filesystem>
#include <fstream>
#include <random>

#include "base/text.h"

#ifdef _WIN32
#include "sys/windows.h"
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

static fs::path fromUTF8(const std::string& text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

static std::string toUTF8(const fs::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string plantName() { return strf("%08x", std::random_device{}()); }

plantedFolder::plantedFolder() {
  fs::path folder = fs::temp_directory_path() / ("quillmor-test-" + plantName());
  fs::create_directories(folder);
  path_ = toUTF8(folder);
}

plantedFolder::~plantedFolder() {
  std::error_code ignored;
  fs::remove_all(fromUTF8(path_), ignored);
}

std::string plantedFolder::file(const std::string& name, std::string_view bytes) const {
  fs::path file = fromUTF8(path_) / fromUTF8(name);
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return toUTF8(file);
}

std::string plantedFolder::folder(const std::string& name) const {
  fs::path folder = fromUTF8(path_) / fromUTF8(name);
  fs::create_directories(folder);
  return toUTF8(folder);
}

#ifdef _WIN32

static HKEY rootKey(plantRoot root) {
  return root == plantRoot::currentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

static REGSAM viewOf(plantRoot root) {
  return root == plantRoot::machine32 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
}

static bool createKey(plantRoot root, const std::string& path, HKEY* key) {
  return RegCreateKeyExW(rootKey(root), wz(u16(path)), 0, nullptr, 0, KEY_ALL_ACCESS | viewOf(root), nullptr,
                         key, nullptr) == ERROR_SUCCESS;
}

plantedKey::plantedKey(plantRoot root) : plantedKey(root, plantName()) {}

plantedKey::plantedKey(plantRoot root, const std::string& name) : root_(root) {
  path_ = std::string(root == plantRoot::currentUser ? "Software" : "SOFTWARE") + "\\QuillmorTest\\" + name;
  HKEY key = nullptr;
  ok_ = createKey(root_, path_, &key);
  if (ok_) RegCloseKey(key);
}

plantedKey::~plantedKey() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(rootKey(root_), wz(u16(path_)), 0, KEY_ALL_ACCESS | viewOf(root_), &key) ==
      ERROR_SUCCESS) {
    RegDeleteTreeW(key, nullptr);
    RegCloseKey(key);
  }
  RegDeleteKeyExW(rootKey(root_), wz(u16(path_)), viewOf(root_), 0);
  // The shared parent goes when no other test still uses it.
  RegDeleteKeyExW(rootKey(root_), wz(u16(path_.substr(0, path_.rfind('\\')))), viewOf(root_), 0);
}

std::string plantedKey::path(const std::string& sub) const {
  return sub.empty() ? path_ : path_ + "\\" + sub;
}

bool plantedKey::value(const std::string& sub, const std::string& name, uint32_t kind,
                       std::span<const std::byte> data) const {
  HKEY key = nullptr;
  if (!createKey(root_, path(sub), &key)) return false;
  LSTATUS code = RegSetValueExW(key, wz(u16(name)), 0, kind, reinterpret_cast<const BYTE*>(data.data()),
                                static_cast<DWORD>(data.size()));
  RegCloseKey(key);
  return code == ERROR_SUCCESS;
}

bool plantedKey::text(const std::string& sub, const std::string& name, const std::string& text) const {
  std::u16string units = u16(text);
  auto data = std::as_bytes(std::span(units.c_str(), units.size() + 1));
  return value(sub, name, REG_SZ, data);
}

bool plantedKey::number(const std::string& sub, const std::string& name, uint32_t n) const {
  return value(sub, name, REG_DWORD, std::as_bytes(std::span(&n, 1)));
}

bool plantedKey::key(const std::string& sub) const {
  HKEY key = nullptr;
  if (!createKey(root_, path(sub), &key)) return false;
  RegCloseKey(key);
  return true;
}

std::string helperPath(const std::string& name) {
  std::u16string self(32768, u'\0');
  DWORD n =
      GetModuleFileNameW(nullptr, reinterpret_cast<wchar_t*>(self.data()), static_cast<DWORD>(self.size()));
  self.resize(n);
  std::string folder = narrow(self);
  return folder.substr(0, folder.rfind('\\') + 1) + name + ".exe";
}

// Arguments quoted the way the C runtime of the helper splits them again.
static std::string commandLine(const std::string& program, const std::vector<std::string>& args) {
  std::string line = "\"" + program + "\"";
  for (const auto& arg : args) line += " \"" + arg + "\"";
  return line;
}

helperRun::helperRun(const std::string& name, const std::vector<std::string>& args) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = writeEnd;
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi{};
  std::u16string line = u16(commandLine(helperPath(name), args));
  BOOL ok = CreateProcessW(nullptr, reinterpret_cast<wchar_t*>(line.data()), nullptr, nullptr, TRUE,
                           CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi);
  CloseHandle(writeEnd);
  if (!ok) {
    CloseHandle(readEnd);
    return;
  }
  CloseHandle(pi.hThread);
  process_ = reinterpret_cast<intptr_t>(pi.hProcess);
  output_ = reinterpret_cast<intptr_t>(readEnd);
}

helperRun::~helperRun() {
  if (!started()) return;
  HANDLE process = reinterpret_cast<HANDLE>(process_);
  TerminateProcess(process, 1);
  WaitForSingleObject(process, 10000);
  CloseHandle(process);
  CloseHandle(reinterpret_cast<HANDLE>(output_));
}

bool helperRun::started() const { return process_ != -1; }

std::string helperRun::readLine() {
  std::string line;
  char c;
  DWORD got = 0;
  while (started() && ReadFile(reinterpret_cast<HANDLE>(output_), &c, 1, &got, nullptr) && got == 1 &&
         c != '\n')
    if (c != '\r') line += c;
  return line;
}

#else

std::string helperPath(const std::string& name) {
  std::error_code failed;
  fs::path self = fs::read_symlink("/proc/self/exe", failed);
  return (self.parent_path() / name).string();
}

helperRun::helperRun(const std::string& name, const std::vector<std::string>& args) {
  int fds[2];
  if (::pipe(fds) != 0) return;
  std::string program = helperPath(name);
  std::vector<char*> argv{program.data()};
  std::vector<std::string> copies = args;
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::close(fds[0]);
    ::close(fds[1]);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return;
  }
  process_ = pid;
  output_ = fds[0];
}

helperRun::~helperRun() {
  if (!started()) return;
  ::kill(static_cast<pid_t>(process_), SIGKILL);
  ::waitpid(static_cast<pid_t>(process_), nullptr, 0);
  ::close(static_cast<int>(output_));
}

bool helperRun::started() const { return process_ != -1; }

std::string helperRun::readLine() {
  std::string line;
  char c;
  while (started() && ::read(static_cast<int>(output_), &c, 1) == 1 && c != '\n') line += c;
  return line;
}

#endif
