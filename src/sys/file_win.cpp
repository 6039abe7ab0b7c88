#include "sys/file_win.h"

#include <algorithm>

#include "base/filetime.h"
#include "sys/file.h"
#include "sys/filekind.h"
#include "sys/handles_win.h"
#include "sys/syserror.h"
#include "sys/windows.h"

// Need windows.h before them.
#include <sddl.h>
#include <winternl.h>

void osFileTraits::close(intptr_t handle) { CloseHandle(reinterpret_cast<HANDLE>(handle)); }

static HANDLE h(intptr_t v) { return reinterpret_cast<HANDLE>(v); }
static std::wstring widePath(const std::string& p) { return u16w(p); }

nativeString toNative(std::string_view text) { return u16(text); }

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Backup semantics: with the backup privilege a file is opened whatever its access list says.
static HANDLE openExisting(const nativeString& path, DWORD access, DWORD flags) {
  return CreateFileW(wz(path), access, shareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags,
                     nullptr);
}

static osFile adopt(winFileHandle f, std::string path) {
  return osFile::fromNative(reinterpret_cast<intptr_t>(f.release()), std::move(path));
}

result<osFile> osFile::openRead(const std::string& path) {
  winFileHandle f(openExisting(toNative(path), GENERIC_READ, 0));
  if (!f) return std::unexpected(lastError("open", path));
  return adopt(std::move(f), path);
}

// An access list that lets only the user running us in, not inherited from the folder above:
// the package and its checksum hold a machine's secrets, and what open unpacks from a package
// may be malware; both stay out of other accounts' reach.
class ownerOnlySecurity {
 public:
  ownerOnlySecurity() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
    kernelHandle owned(token);
    DWORD need = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &need);
    std::vector<BYTE> buf(need);
    if (need == 0 || !GetTokenInformation(token, TokenUser, buf.data(), need, &need)) return;
    wchar_t* sid = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid, &sid)) return;
    std::wstring sddl = L"D:P(A;OICI;FA;;;" + std::wstring(sid) + L")";
    LocalFree(sid);
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr))
      descriptor_.reset(sd);
  }
  PSECURITY_DESCRIPTOR get() const { return descriptor_.get(); }
  SECURITY_ATTRIBUTES* attributes() {
    if (!descriptor_) return nullptr;
    attrs_ = SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), descriptor_.get(), FALSE};
    return &attrs_;
  }

 private:
  localMemory<void> descriptor_;
  SECURITY_ATTRIBUTES attrs_{};
};

result<osFile> osFile::createNew(const std::string& path) {
  // No sharing: nobody else on the machine reads the package while it is written.
  ownerOnlySecurity security;
  winFileHandle f(CreateFileW(widePath(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, security.attributes(),
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f) return std::unexpected(lastError("open", path));
  return adopt(std::move(f), path);
}

std::wstring longForm(const std::string& path) {
  std::wstring full = u16w(absolutePath(path));
  if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) return full;
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

result<osFile> osFile::createScratch(const std::string& path) {
  // Deleted by the system when the last handle goes, also when the process is killed.
  ownerOnlySecurity security;
  winFileHandle f(CreateFileW(
      longForm(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, security.attributes(), CREATE_NEW,
      FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  if (!f) return std::unexpected(lastError("open", path));
  return adopt(std::move(f), path);
}

bool existsAlready(const error& e) { return e.code == ERROR_FILE_EXISTS || e.code == ERROR_ALREADY_EXISTS; }

namespace {
using ntCreateFile = LONG(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER,
                                  ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using ntStatusToError = ULONG(NTAPI*)(LONG);

bool singleElement(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// Opens or makes name inside the folder `at` by a name relative to its handle, never
// following a reparse point at the name; what it opened must not be one either.
result<HANDLE> createAt(HANDLE at, const std::string& name, const std::string& path, ACCESS_MASK access,
                        ULONG disposition, ULONG options) {
  static const auto create = systemFunction<ntCreateFile>(L"ntdll.dll", "NtCreateFile");
  static const auto toError = systemFunction<ntStatusToError>(L"ntdll.dll", "RtlNtStatusToDosError");
  if (!create || !toError) return std::unexpected(systemError("open", path, ERROR_PROC_NOT_FOUND));
  if (!singleElement(name)) return std::unexpected(systemError("open", path, ERROR_INVALID_NAME));
  std::u16string wide = u16(name);
  if (wide.size() * 2 > 0xFFFC) return std::unexpected(systemError("open", path, ERROR_FILENAME_EXCED_RANGE));
  UNICODE_STRING text{static_cast<USHORT>(wide.size() * 2), static_cast<USHORT>(wide.size() * 2),
                      reinterpret_cast<PWSTR>(wide.data())};
  ownerOnlySecurity security;
  OBJECT_ATTRIBUTES attributes{};
  attributes.Length = sizeof attributes;
  attributes.RootDirectory = at;
  attributes.ObjectName = &text;
  attributes.Attributes = OBJ_CASE_INSENSITIVE;
  attributes.SecurityDescriptor = security.get();
  IO_STATUS_BLOCK io{};
  HANDLE h = INVALID_HANDLE_VALUE;
  LONG rc = create(&h, access | SYNCHRONIZE | FILE_READ_ATTRIBUTES, &attributes, &io, nullptr,
                   FILE_ATTRIBUTE_NORMAL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, disposition,
                   options | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT, nullptr, 0);
  if (rc < 0) {
    ULONG code = toError(rc);
    // Something that is no folder holds the name of a folder to enter.
    if ((options & FILE_DIRECTORY_FILE) && code == ERROR_DIRECTORY) code = ERROR_ALREADY_EXISTS;
    return std::unexpected(systemError("open", path, static_cast<long>(code)));
  }
  winFileHandle owned(h);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) return std::unexpected(lastError("stat", path));
  // A reparse point at the name is not ours, whatever it points to: the name counts as taken.
  // Wine shows its links in the attributes of the path only, not on the opened handle.
  DWORD byPath = GetFileAttributesW(longForm(path).c_str());
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
      (byPath != INVALID_FILE_ATTRIBUTES && (byPath & FILE_ATTRIBUTE_REPARSE_POINT)))
    return std::unexpected(systemError("open", path, ERROR_ALREADY_EXISTS));
  return owned.release();
}
}  // namespace

result<osFolder> osFolder::createNew(const std::string& path) {
  std::wstring where = longForm(path);
  ownerOnlySecurity security;
  if (!CreateDirectoryW(where.c_str(), security.attributes()))
    return std::unexpected(lastError("mkdir", path));
  // What stands at the path now must be the folder just made: a reparse point put there since
  // is refused.
  winFileHandle f(CreateFileW(where.c_str(),
                              FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | FILE_ADD_FILE |
                                  FILE_ADD_SUBDIRECTORY | SYNCHRONIZE,
                              shareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!f) return std::unexpected(lastError("open", path));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(f.get(), &info)) return std::unexpected(lastError("stat", path));
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
      !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return std::unexpected(systemError("open", path, ERROR_CANT_ACCESS_FILE));
  return osFolder(reinterpret_cast<intptr_t>(f.release()), path);
}

result<osFolder> osFolder::folder(const std::string& name) const {
  std::string path = joinPath(path_, name);
  auto made = createAt(h(handle_.get()), name, path,
                       FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY,
                       FILE_OPEN_IF, FILE_DIRECTORY_FILE);
  if (!made) return std::unexpected(made.error());
  return osFolder(reinterpret_cast<intptr_t>(*made), path);
}

result<osFile> osFolder::createFile(const std::string& name) const {
  std::string path = joinPath(path_, name);
  auto made = createAt(h(handle_.get()), name, path, GENERIC_WRITE, FILE_CREATE, FILE_NON_DIRECTORY_FILE);
  if (!made) return std::unexpected(made.error());
  return osFile::fromNative(reinterpret_cast<intptr_t>(*made), path);
}

int64_t osFolder::freeSpace() const {
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(longForm(path_).c_str(), &available, nullptr, nullptr)) return -1;
  return static_cast<int64_t>(std::min<uint64_t>(available.QuadPart, INT64_MAX));
}

readResult osFile::read(std::span<std::byte> buf) {
  DWORD want = static_cast<DWORD>(std::min<size_t>(buf.size(), 1u << 30));
  DWORD got = 0;
  if (!ReadFile(h(native()), buf.data(), want, &got, nullptr)) {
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
    if (!WriteFile(h(native()), data.data(), want, &done, nullptr))
      return std::unexpected(lastError("write", path_));
    data = data.subspan(done);
  }
  return {};
}

status osFile::writeAt(int64_t offset, std::span<const std::byte> data) {
  // Positioned writes through OVERLAPPED move the file pointer on a synchronous handle,
  // so the position is kept and put back afterwards.
  LARGE_INTEGER zero{}, here{};
  if (!SetFilePointerEx(h(native()), zero, &here, FILE_CURRENT))
    return std::unexpected(lastError("seek", path_));
  while (!data.empty()) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xffffffff);
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    DWORD want = static_cast<DWORD>(std::min<size_t>(data.size(), 1u << 30));
    DWORD done = 0;
    if (!WriteFile(h(native()), data.data(), want, &done, &at))
      return std::unexpected(lastError("write", path_));
    data = data.subspan(done);
    offset += done;
  }
  if (!SetFilePointerEx(h(native()), here, nullptr, FILE_BEGIN))
    return std::unexpected(lastError("seek", path_));
  return {};
}

status osFile::seek(int64_t offset) {
  LARGE_INTEGER to{};
  to.QuadPart = offset;
  if (!SetFilePointerEx(h(native()), to, nullptr, FILE_BEGIN))
    return std::unexpected(lastError("seek", path_));
  return {};
}

static FILETIME toFiletime(fileTime t) {
  int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  uint64_t ticks = static_cast<uint64_t>(ns / 100 + ticksTo1970);
  return FILETIME{static_cast<DWORD>(ticks & 0xffffffff), static_cast<DWORD>(ticks >> 32)};
}

static fileStat statOf(DWORD attributes, DWORD reparseTag, FILETIME written, uint64_t size) {
  fileStat info;
  info.size = static_cast<int64_t>(size);
  info.modified = fromFiletime((static_cast<uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime);
  fileKind kind = windowsKind(attributes, reparseTag);
  info.regular = kind == fileKind::regular;
  info.directory = kind == fileKind::directory;
  info.link = kind == fileKind::link;
  return info;
}

static uint64_t joined(DWORD high, DWORD low) { return (static_cast<uint64_t>(high) << 32) | low; }

// What an open handle itself is.
struct handleFacts {
  fileStat info;
  DWORD attributes = 0;
  bool reparsePoint = false;
};

// Asks nothing of the volume: under Wine its serial number comes from another process, and
// that alone cost a walk that opens every file a millisecond or more per file.
static result<handleFacts> factsOf(HANDLE f, const std::string& path) {
  FILE_BASIC_INFO basic{};
  FILE_STANDARD_INFO standard{};
  if (!GetFileInformationByHandleEx(f, FileBasicInfo, &basic, sizeof basic) ||
      !GetFileInformationByHandleEx(f, FileStandardInfo, &standard, sizeof standard))
    return std::unexpected(lastError("stat", path));
  handleFacts facts;
  facts.attributes = basic.FileAttributes;
  facts.reparsePoint = (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  DWORD tag = 0;
  FILE_ATTRIBUTE_TAG_INFO tagInfo{};
  if (facts.reparsePoint && GetFileInformationByHandleEx(f, FileAttributeTagInfo, &tagInfo, sizeof tagInfo))
    tag = tagInfo.ReparseTag;
  FILETIME written{static_cast<DWORD>(basic.LastWriteTime.LowPart),
                   static_cast<DWORD>(basic.LastWriteTime.HighPart)};
  facts.info = statOf(basic.FileAttributes, tag, written, static_cast<uint64_t>(standard.EndOfFile.QuadPart));
  if (GetFileType(f) != FILE_TYPE_DISK) facts.info.regular = false;
  return facts;
}

// Which file a handle reached: its volume and its index on that volume.
struct fileIdentity {
  DWORD volume = 0;
  uint64_t index = 0;
  bool operator==(const fileIdentity&) const = default;
};

static result<fileIdentity> identityOf(HANDLE f, const std::string& path) {
  BY_HANDLE_FILE_INFORMATION bh{};
  if (!GetFileInformationByHandle(f, &bh)) return std::unexpected(lastError("stat", path));
  return fileIdentity{bh.dwVolumeSerialNumber, joined(bh.nFileIndexHigh, bh.nFileIndexLow)};
}

result<fileStat> osFile::info() const {
  auto facts = factsOf(h(native()), path_);
  if (!facts) return std::unexpected(facts.error());
  return facts->info;
}

result<openedFile> openRegularFile(const sysPath& path) {
  // The last element is opened itself, never what a link or junction there points to: one
  // planted where users may write would otherwise be followed with the backup privilege on,
  // to a protected file or across the network.
  winFileHandle f(openExisting(path.native, GENERIC_READ, FILE_FLAG_OPEN_REPARSE_POINT));
  if (!f) return std::unexpected(lastError("open", path.text));
  auto facts = factsOf(f.get(), path.text);
  if (!facts) return std::unexpected(facts.error());
  if (!facts->info.regular) return fail("not a regular file");
  if (dataIsElsewhere(facts->attributes)) return fail("its data is not on this machine");
  if (facts->reparsePoint) {
    // A reparse point that is no link (a deduplicated file, a cloud file kept here) gets its
    // data from its filter, which an open of the reparse point itself passes by. So it is
    // opened again the usual way, and taken only when that reached the same file.
    winFileHandle data(openExisting(path.native, GENERIC_READ, 0));
    if (!data) return std::unexpected(lastError("open", path.text));
    auto again = factsOf(data.get(), path.text);
    if (!again) return std::unexpected(again.error());
    auto first = identityOf(f.get(), path.text);
    auto reached = identityOf(data.get(), path.text);
    if (!first) return std::unexpected(first.error());
    if (!reached) return std::unexpected(reached.error());
    if (!again->info.regular || *reached != *first) return fail("not a regular file");
    f = std::move(data);
    facts = std::move(again);
  }
  return openedFile{adopt(std::move(f), path.text), facts->info};
}

status osFile::sync() {
  if (!FlushFileBuffers(h(native()))) return std::unexpected(lastError("sync", path_));
  return {};
}

status osFile::setTimes(fileTime modified) {
  FILETIME ft = toFiletime(modified);
  if (!SetFileTime(h(native()), nullptr, &ft, &ft)) return std::unexpected(lastError("chtimes", path_));
  return {};
}

// The reparse tag of the entry at path as its folder lists it; 0 when the listing does not say.
static DWORD listedTag(const std::string& path) {
  WIN32_FIND_DATAW data{};
  findHandle find(FindFirstFileW(widePath(path).c_str(), &data));
  if (!find || !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) return 0;
  return data.dwReserved0;
}

result<fileStat> statPath(const std::string& path, bool followLinks) {
  // Attributes only, no data: a file that another program holds without sharing is still
  // described; only reading it fails, where the failure is noted.
  if (followLinks) {
    winFileHandle f(openExisting(toNative(path), FILE_READ_ATTRIBUTES, 0));
    if (!f) return std::unexpected(lastError("stat", path));
    auto facts = factsOf(f.get(), path);
    if (!facts) return std::unexpected(facts.error());
    return facts->info;
  }
  // By path: Wine shows its links in the attributes of the path, not on an open handle.
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(widePath(path).c_str(), GetFileExInfoStandard, &data)) {
    DWORD code = GetLastError();
    // The entry itself, opened with the backup privilege's reach.
    winFileHandle f;
    if (code == ERROR_ACCESS_DENIED)
      f.reset(openExisting(toNative(path), FILE_READ_ATTRIBUTES, FILE_FLAG_OPEN_REPARSE_POINT));
    if (!f) return std::unexpected(systemError("lstat", path, static_cast<long>(code)));
    auto facts = factsOf(f.get(), path);
    if (!facts) return std::unexpected(facts.error());
    return facts->info;
  }
  DWORD tag = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? listedTag(path) : 0;
  return statOf(data.dwFileAttributes, tag, data.ftLastWriteTime,
                joined(data.nFileSizeHigh, data.nFileSizeLow));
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

status removeFolder(const std::string& path) {
  if (!RemoveDirectoryW(longForm(path).c_str())) return std::unexpected(lastError("remove", path));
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
  ownerOnlySecurity security;
  if (!CreateDirectoryW(widePath(path).c_str(), security.attributes()) &&
      GetLastError() != ERROR_ALREADY_EXISTS)
    return std::unexpected(lastError("mkdir", path));
  return {};
}

static folderEntry entryOf(const WIN32_FIND_DATAW& data) {
  folderEntry e;
  e.exact = reinterpret_cast<const char16_t*>(data.cFileName);
  e.name = narrow(e.exact);
  DWORD tag = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? data.dwReserved0 : 0;
  e.info =
      statOf(data.dwFileAttributes, tag, data.ftLastWriteTime, joined(data.nFileSizeHigh, data.nFileSizeLow));
  return e;
}

result<folderListing> readFolder(const sysPath& folder) {
  nativeString pattern = folder.native;
  if (!pattern.empty() && pattern.back() != u'\\' && pattern.back() != u'/') pattern += u'\\';
  pattern += u'*';
  WIN32_FIND_DATAW data{};
  findHandle find(FindFirstFileW(wz(pattern), &data));
  if (!find) {
    // Not even "." or "..": the empty root of a drive.
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return folderListing{};
    return std::unexpected(lastError("open", folder.text));
  }
  bool first = true;
  return gatherListing([&]() -> listingStep {
    if (!first && !FindNextFileW(find.get(), &data)) {
      DWORD code = GetLastError();
      if (code == ERROR_NO_MORE_FILES) return {};
      return {std::nullopt, systemError("read", folder.text, static_cast<long>(code))};
    }
    first = false;
    return {entryOf(data), std::nullopt};
  });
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
  ownerOnlySecurity security;
  winFileHandle f(CreateFileW(widePath(path).c_str(), GENERIC_WRITE, 0, security.attributes(), CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f) return std::unexpected(lastError("open", path));
  return adopt(std::move(f), path).writeAll(data);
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
