#include <algorithm>

#include "base/filetime.h"
#include "sys/file.h"
#include "sys/syserror.h"
#include "sys/windows.h"

static HANDLE h(intptr_t v) { return reinterpret_cast<HANDLE>(v); }
static std::wstring widePath(const std::string& p) { return u16w(p); }

bool osFile::isOpen() const { return handle_ != -1 && handle_ != 0; }

void osFile::close() {
  if (isOpen()) CloseHandle(h(handle_));
  handle_ = -1;
}

result<osFile> osFile::openRead(const std::string& path) {
  HANDLE f = CreateFileW(widePath(path).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (f == INVALID_HANDLE_VALUE) return std::unexpected(lastError("open", path));
  return osFile(reinterpret_cast<intptr_t>(f), path);
}

result<osFile> osFile::createNew(const std::string& path) {
  // No sharing: nobody else on the machine reads the package while it is written.
  HANDLE f = CreateFileW(widePath(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return std::unexpected(lastError("open", path));
  return osFile(reinterpret_cast<intptr_t>(f), path);
}

readResult osFile::read(std::span<std::byte> buf) {
  DWORD want = static_cast<DWORD>(std::min<size_t>(buf.size(), 1u << 30));
  DWORD got = 0;
  if (!ReadFile(h(handle_), buf.data(), want, &got, nullptr)) {
    DWORD code = GetLastError();
    if (code == ERROR_HANDLE_EOF || code == ERROR_BROKEN_PIPE) return {0, endOfData()};
    return {0, systemError("read", path_, static_cast<long>(code))};
  }
  if (got == 0 && want > 0) return {0, endOfData()};
  return {got, std::nullopt};
}

status osFile::writeAll(std::span<const std::byte> data) {
  while (!data.empty()) {
    DWORD want = static_cast<DWORD>(std::min<size_t>(data.size(), 1u << 30));
    DWORD done = 0;
    if (!WriteFile(h(handle_), data.data(), want, &done, nullptr))
      return std::unexpected(lastError("write", path_));
    data = data.subspan(done);
  }
  return {};
}

status osFile::writeAt(int64_t offset, std::span<const std::byte> data) {
  // Positioned writes through OVERLAPPED move the file pointer on a synchronous handle,
  // so the position is kept and put back afterwards.
  LARGE_INTEGER zero{}, here{};
  if (!SetFilePointerEx(h(handle_), zero, &here, FILE_CURRENT))
    return std::unexpected(lastError("seek", path_));
  while (!data.empty()) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xffffffff);
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    DWORD want = static_cast<DWORD>(std::min<size_t>(data.size(), 1u << 30));
    DWORD done = 0;
    if (!WriteFile(h(handle_), data.data(), want, &done, &at))
      return std::unexpected(lastError("write", path_));
    data = data.subspan(done);
    offset += done;
  }
  if (!SetFilePointerEx(h(handle_), here, nullptr, FILE_BEGIN))
    return std::unexpected(lastError("seek", path_));
  return {};
}

status osFile::seek(int64_t offset) {
  LARGE_INTEGER to{};
  to.QuadPart = offset;
  if (!SetFilePointerEx(h(handle_), to, nullptr, FILE_BEGIN))
    return std::unexpected(lastError("seek", path_));
  return {};
}

static FILETIME toFiletime(fileTime t) {
  int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  uint64_t ticks = static_cast<uint64_t>(ns / 100 + 116444736000000000LL);
  return FILETIME{static_cast<DWORD>(ticks & 0xffffffff), static_cast<DWORD>(ticks >> 32)};
}

static fileStat statOf(DWORD attributes, FILETIME written, uint64_t size) {
  fileStat info;
  info.size = static_cast<int64_t>(size);
  info.modified = fromFiletime((static_cast<uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime);
  info.link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  info.directory = !info.link && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info.regular = !info.link && !info.directory && (attributes & FILE_ATTRIBUTE_DEVICE) == 0;
  return info;
}

result<fileStat> osFile::info() const {
  BY_HANDLE_FILE_INFORMATION bh{};
  if (!GetFileInformationByHandle(h(handle_), &bh)) return std::unexpected(lastError("stat", path_));
  fileStat info = statOf(bh.dwFileAttributes, bh.ftLastWriteTime,
                         (static_cast<uint64_t>(bh.nFileSizeHigh) << 32) | bh.nFileSizeLow);
  if (GetFileType(h(handle_)) != FILE_TYPE_DISK) info.regular = false;
  return info;
}

status osFile::sync() {
  if (!FlushFileBuffers(h(handle_))) return std::unexpected(lastError("sync", path_));
  return {};
}

status osFile::setTimes(fileTime modified) {
  FILETIME ft = toFiletime(modified);
  if (!SetFileTime(h(handle_), nullptr, &ft, &ft)) return std::unexpected(lastError("chtimes", path_));
  return {};
}

result<fileStat> statPath(const std::string& path, bool followLinks) {
  if (followLinks) {
    auto f = osFile::openRead(path);
    if (!f) return std::unexpected(f.error());
    return f->info();
  }
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(widePath(path).c_str(), GetFileExInfoStandard, &data))
    return std::unexpected(lastError("lstat", path));
  return statOf(data.dwFileAttributes, data.ftLastWriteTime,
                (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

status renameFile(const std::string& from, const std::string& to) {
  if (!MoveFileExW(widePath(from).c_str(), widePath(to).c_str(), MOVEFILE_WRITE_THROUGH))
    return std::unexpected(lastError("rename", from));
  return {};
}

status removeFile(const std::string& path) {
  if (!DeleteFileW(widePath(path).c_str())) return std::unexpected(lastError("remove", path));
  return {};
}

status makeFolder(const std::string& path) {
  if (!CreateDirectoryW(widePath(path).c_str(), nullptr)) return std::unexpected(lastError("mkdir", path));
  return {};
}

static bool isSeparator(char c) { return c == '\\' || c == '/'; }

status makeFolders(const std::string& path) {
  auto st = statPath(path, true);
  if (st) {
    if (st->directory) return {};
    return std::unexpected(systemError("mkdir", path, ERROR_DIRECTORY));
  }
  size_t cut = path.size();
  while (cut > 0 && !isSeparator(path[cut - 1])) --cut;
  if (cut > 1) {
    std::string parent = path.substr(0, cut - 1);
    bool isRoot = parent.size() == 2 && parent[1] == ':';
    if (!isRoot && !parent.empty())
      if (auto made = makeFolders(parent); !made) return made;
  }
  if (!CreateDirectoryW(widePath(path).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
    return std::unexpected(lastError("mkdir", path));
  return {};
}

result<std::vector<std::string>> listFolder(const std::string& path) {
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileW(widePath(joinPath(path, "*")).c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return std::vector<std::string>{};
    return std::unexpected(lastError("open", path));
  }
  std::vector<std::string> names;
  do {
    std::string name = narrow(data.cFileName);
    if (name != "." && name != "..") names.push_back(std::move(name));
  } while (FindNextFileW(find, &data));
  FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

status removeTree(const std::string& path) {
  auto st = statPath(path);
  if (!st) return st.error().notFound() ? status{} : std::unexpected(st.error());
  // A link is removed itself, never what it points to; one to a folder is a folder entry.
  if (st->link) {
    if (RemoveDirectoryW(widePath(path).c_str())) return {};
    return removeFile(path);
  }
  if (st->directory) {
    auto names = listFolder(path);
    if (!names) return std::unexpected(names.error());
    for (const auto& n : *names)
      if (auto r = removeTree(joinPath(path, n)); !r) return r;
    if (!RemoveDirectoryW(widePath(path).c_str())) return std::unexpected(lastError("remove", path));
    return {};
  }
  return removeFile(path);
}

bool exists(const std::string& path) {
  return GetFileAttributesW(widePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

status writeSmallFile(const std::string& path, std::span<const std::byte> data) {
  HANDLE f = CreateFileW(widePath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return std::unexpected(lastError("open", path));
  osFile file = osFile::fromNative(reinterpret_cast<intptr_t>(f), path);
  return file.writeAll(data);
}

char pathSeparator() { return '\\'; }

std::string joinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (isSeparator(folder.back())) return folder + name;
  return folder + "\\" + name;
}

std::string absolutePath(const std::string& path) {
  std::wstring w = widePath(path);
  DWORD need = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
  if (need == 0) return path;
  std::wstring full(need, L'\0');
  DWORD got = GetFullPathNameW(w.c_str(), need, full.data(), nullptr);
  if (got == 0 || got >= need) return path;
  full.resize(got);
  return narrow(full);
}
