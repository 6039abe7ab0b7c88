#include "win/paths.h"

#include "base/entryname.h"
#include "base/text.h"

static bool isSeparator(char c) { return c == '\\' || c == '/'; }

static bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Windows paths are joined with a backslash on every build: the place describes the
// examined machine, not the one this code runs on.
static std::string joinWindows(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (!out.empty() && !isSeparator(out.back())) out += '\\';
  return out + std::string(name);
}

// "C:" of C:\Windows, "\\server\share" of a UNC path, else empty.
static std::string volumeOf(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':' && isLetter(path[0])) return std::string(path.substr(0, 2));
  if (path.size() < 3 || !isSeparator(path[0]) || !isSeparator(path[1]) || isSeparator(path[2])) return {};
  size_t server = path.find_first_of("\\/", 2);
  if (server == std::string_view::npos) return std::string(path);
  size_t share = path.find_first_of("\\/", server + 1);
  return std::string(path.substr(0, share));
}

windowsPlace placeFrom(const envReader& env) {
  windowsPlace at;
  at.windows = env("SystemRoot");
  if (at.windows.empty()) at.windows = env("windir");
  if (at.windows.empty()) at.windows = "C:\\Windows";
  at.system = joinWindows(at.windows, "System32");
  std::string drive = volumeOf(at.windows);
  at.driveRoot = drive + "\\";
  at.variables = {{"%systemroot%", at.windows}, {"%windir%", at.windows}, {"%systemdrive%", drive}};
  for (const char* name : {"ProgramData", "ProgramFiles", "ProgramFiles(x86)", "ProgramW6432",
                           "CommonProgramFiles", "ALLUSERSPROFILE", "PUBLIC"}) {
    std::string value = env(name);
    if (!value.empty()) at.variables.emplace_back(strf("%%%s%%", lower(name).c_str()), std::move(value));
  }
  return at;
}

static windowsPlace& programPlace() {
  static windowsPlace at = placeFrom(envVar);
  return at;
}

const windowsPlace& place() { return programPlace(); }

void useSysnative(windowsPlace& at) { at.system = joinWindows(at.windows, "Sysnative"); }

void useSysnative() { useSysnative(programPlace()); }

std::vector<std::string> cleanEnv(const windowsPlace& at, const envReader& env) {
  std::vector<std::string> vars = {
      "SystemRoot=" + at.windows,
      "windir=" + at.windows,
      "PATH=" + at.system + ";" + at.windows + ";" + joinWindows(at.system, "Wbem"),
      "PATHEXT=.COM;.EXE;.BAT;.CMD",
  };
  for (const char* name :
       {"TEMP", "TMP", "SystemDrive", "ProgramData", "ProgramFiles", "USERPROFILE", "COMPUTERNAME",
        "PROCESSOR_ARCHITECTURE", "NUMBER_OF_PROCESSORS", "ComSpec", "APPDATA", "LOCALAPPDATA"}) {
    std::string value = env(name);
    if (!value.empty()) vars.push_back(std::string(name) + "=" + value);
  }
  return vars;
}

std::vector<std::string> cleanEnv() { return cleanEnv(place(), envVar); }

error programNotFound(const std::string& name) { return error{"exec", name, 0, "executable file not found"}; }

bool isNotFoundProgram(const error& e) { return e == programNotFound(e.path); }

result<std::string> findProgram(const std::string& name, const windowsPlace& at) {
  std::string exe = name + ".exe";
  for (const std::string& folder : {at.system, joinWindows(at.system, "Wbem"),
                                    joinWindows(joinWindows(at.system, "WindowsPowerShell"), "v1.0")}) {
    std::string path = joinWindows(folder, exe);
    auto info = statPath(path, true);
    if (info && info->regular) return path;
  }
  return std::unexpected(programNotFound(name));
}

result<std::string> findProgram(const std::string& name) { return findProgram(name, place()); }

result<openedFile> openRegular(const std::string& path) {
  auto opened = openRegularFile(pathOf(longPath(path)));
  if (!opened && !opened.error().path.empty()) {
    error e = opened.error();
    e.path = path;  // the caller's path, not its long form
    return std::unexpected(e);
  }
  return opened;
}

result<openedFile> openRegular(const sysPath& path) { return openRegularFile(path); }

// Drive-letter paths only: \x and x are relative to something, and a path that begins
// with two separators already names a share or a device.
static bool isAbsolute(std::string_view path) {
  return path.size() >= 3 && isLetter(path[0]) && path[1] == ':' && isSeparator(path[2]);
}

// Separators made backslashes, repeated ones removed, "." and ".." resolved; ".." never
// climbs above the drive.
static std::string cleaned(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t at = 3;
  while (at <= path.size()) {
    size_t end = path.find_first_of("\\/", at);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(at, end - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  std::string out(path.substr(0, 2));
  out += '\\';
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '\\';
    out += parts[i];
  }
  return out;
}

std::string longPath(std::string_view path) {
  if (path.size() <= 239 || !isAbsolute(path)) return std::string(path);
  return "\\\\?\\" + cleaned(path);
}

std::string literalPath(std::string_view path) {
  if (!isAbsolute(path)) return std::string(path);
  return "\\\\?\\" + cleaned(path);
}

// Windows takes "/" as a separator too, and a "/" left in the name would make a subfolder.
std::string short8(std::string_view path) {
  size_t cut = path.find_last_of("\\/");
  return clean(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string expand(std::string_view text, const windowsPlace& at) {
  if (text.find('%') == std::string_view::npos) return std::string(text);
  std::string out;
  size_t pos = 0;
  while (true) {
    size_t open = text.find('%', pos);
    if (open == std::string_view::npos) break;
    size_t close = text.find('%', open + 1);
    if (close == std::string_view::npos) break;
    out += text.substr(pos, open - pos);
    std::string token = lower(text.substr(open, close - open + 1));
    const std::string* value = &token;
    for (const auto& [name, replacement] : at.variables)
      if (name == token) {
        value = &replacement;
        break;
      }
    out += *value;
    pos = close + 1;
  }
  out += text.substr(pos);
  return out;
}

std::string expand(std::string_view text) { return expand(text, place()); }
