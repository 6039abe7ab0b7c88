#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "sys/file.h"
#include "sys/handles_posix.h"
#include "sys/syserror.h"

void osFileTraits::close(intptr_t handle) { ::close(static_cast<int>(handle)); }

nativeString toNative(std::string_view text) { return std::string(text); }

static int fd(const osFile& f) { return static_cast<int>(f.native()); }

result<osFile> osFile::openRead(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(lastError("open", path));
  return osFile(fd, path);
}

result<osFile> osFile::createNew(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(lastError("open", path));
  return osFile(fd, path);
}

result<osFile> osFile::createScratch(const std::string& path) {
  auto f = createNew(path);
  if (!f) return f;
  if (::unlink(path.c_str()) != 0) return std::unexpected(lastError("remove", path));
  return f;
}

bool existsAlready(const error& e) { return e.code == EEXIST; }

// One element of a path, so that a name can never reach past the folder it is made in.
static bool singleElement(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

static result<int> openFolderAt(int at, const std::string& name, const std::string& path) {
  int f = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (f < 0) {
    // Something that is no folder holds the name: a file, or a link that is not followed.
    if (errno == ELOOP || errno == ENOTDIR) return std::unexpected(systemError("open", path, EEXIST));
    return std::unexpected(lastError("open", path));
  }
  return f;
}

result<osFolder> osFolder::createNew(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0) return std::unexpected(lastError("mkdir", path));
  // What stands at the path now must be the folder just made: a link put there since is refused.
  int f = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (f < 0) return std::unexpected(lastError("open", path));
  return osFolder(f, path);
}

result<osFolder> osFolder::folder(const std::string& name) const {
  std::string path = joinPath(path_, name);
  if (!singleElement(name)) return std::unexpected(systemError("mkdir", path, EINVAL));
  int at = static_cast<int>(handle_.get());
  if (::mkdirat(at, name.c_str(), 0700) != 0 && errno != EEXIST)
    return std::unexpected(lastError("mkdir", path));
  auto f = openFolderAt(at, name, path);
  if (!f) return std::unexpected(f.error());
  return osFolder(*f, path);
}

result<osFile> osFolder::createFile(const std::string& name) const {
  std::string path = joinPath(path_, name);
  if (!singleElement(name)) return std::unexpected(systemError("open", path, EINVAL));
  int f = ::openat(static_cast<int>(handle_.get()), name.c_str(),
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (f < 0) return std::unexpected(lastError("open", path));
  return osFile::fromNative(f, path);
}

int64_t osFolder::freeSpace() const {
  struct statvfs st {};
  if (::fstatvfs(static_cast<int>(handle_.get()), &st) != 0) return -1;
  return static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize);
}

readResult osFile::read(std::span<std::byte> buf) {
  for (;;) {
    ssize_t n = ::read(fd(*this), buf.data(), buf.size());
    if (n > 0) return {static_cast<size_t>(n), std::nullopt};
    if (n == 0) return {0, endOfData()};
    if (errno == EINTR) continue;
    return {0, lastError("read", path_)};
  }
}

status osFile::writeAll(std::span<const std::byte> data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd(*this), data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(lastError("write", path_));
    }
    data = data.subspan(static_cast<size_t>(n));
  }
  return {};
}

status osFile::writeAt(int64_t offset, std::span<const std::byte> data) {
  while (!data.empty()) {
    ssize_t n = ::pwrite(fd(*this), data.data(), data.size(), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(lastError("write", path_));
    }
    data = data.subspan(static_cast<size_t>(n));
    offset += n;
  }
  return {};
}

status osFile::seek(int64_t offset) {
  if (::lseek(fd(*this), offset, SEEK_SET) < 0) return std::unexpected(lastError("seek", path_));
  return {};
}

static fileStat statOf(const struct stat& st) {
  fileStat info;
  info.size = st.st_size;
  info.modified = fileTime(std::chrono::duration_cast<fileTime::duration>(
      std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
  info.regular = S_ISREG(st.st_mode);
  info.directory = S_ISDIR(st.st_mode);
  info.link = S_ISLNK(st.st_mode);
  return info;
}

result<openedFile> openRegularFile(const sysPath& path) {
  // The last element itself, never what a link there points to; and without waiting for a
  // writer, should it be a pipe.
  uniqueFd f(::open(path.native.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!f) {
    if (errno == ELOOP) return fail("not a regular file");
    return std::unexpected(lastError("open", path.text));
  }
  struct stat st {};
  if (::fstat(f.get(), &st) != 0) return std::unexpected(lastError("stat", path.text));
  if (!S_ISREG(st.st_mode)) return fail("not a regular file");
  int flags = ::fcntl(f.get(), F_GETFL);
  if (flags < 0 || ::fcntl(f.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
    return std::unexpected(lastError("open", path.text));
  return openedFile{osFile::fromNative(f.release(), path.text), statOf(st)};
}

result<fileStat> osFile::info() const {
  struct stat st {};
  if (::fstat(fd(*this), &st) != 0) return std::unexpected(lastError("stat", path_));
  return statOf(st);
}

status osFile::sync() {
  if (::fsync(fd(*this)) != 0) return std::unexpected(lastError("sync", path_));
  return {};
}

status osFile::setTimes(fileTime modified) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count();
  timespec t{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
  if (t.tv_nsec < 0) {
    t.tv_sec -= 1;
    t.tv_nsec += 1'000'000'000;
  }
  timespec both[2] = {t, t};
  if (::futimens(fd(*this), both) != 0) return std::unexpected(lastError("chtimes", path_));
  return {};
}

result<fileStat> statPath(const std::string& path, bool followLinks) {
  struct stat st {};
  int rc = followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (rc != 0) return std::unexpected(lastError(followLinks ? "stat" : "lstat", path));
  return statOf(st);
}

status renameFile(const std::string& from, const std::string& to) {
  // link + unlink refuses an existing target, which plain rename would replace.
  if (::link(from.c_str(), to.c_str()) != 0) {
    if (errno != EPERM && errno != EXDEV && errno != ENOTSUP)
      return std::unexpected(lastError("rename", from));
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) return std::unexpected(systemError("rename", to, EEXIST));
    if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(lastError("rename", from));
    return {};
  }
  ::unlink(from.c_str());
  return {};
}

status removeFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return std::unexpected(lastError("remove", path));
  return {};
}

status makeFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0) return std::unexpected(lastError("mkdir", path));
  return {};
}

status removeFolder(const std::string& path) {
  if (::rmdir(path.c_str()) != 0) return std::unexpected(lastError("remove", path));
  return {};
}

status makeFolders(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return std::unexpected(systemError("mkdir", path, ENOTDIR));
  }
  auto slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    if (auto made = makeFolders(path.substr(0, slash)); !made) return made;
  }
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(lastError("mkdir", path));
  return {};
}

result<folderListing> readFolder(const sysPath& folder) {
  uniqueDir d(::opendir(folder.native.c_str()));
  if (!d) return std::unexpected(lastError("open", folder.text));
  return gatherListing([&]() -> listingStep {
    errno = 0;
    dirent* e = ::readdir(d.get());
    if (!e) {
      if (errno == 0) return {};
      return {std::nullopt, lastError("read", folder.text)};
    }
    folderEntry entry;
    entry.name = e->d_name;
    entry.exact = e->d_name;
    struct stat st {};
    if (::fstatat(::dirfd(d.get()), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
      entry.info = statOf(st);
    else
      entry.infoError = lastError("lstat", joinPath(folder.text, entry.name));
    return {std::move(entry), std::nullopt};
  });
}

status removeTree(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0)
    return errno == ENOENT ? status{} : std::unexpected(lastError("remove", path));
  if (S_ISDIR(st.st_mode)) {
    auto names = listFolder(path);
    if (!names) return std::unexpected(names.error());
    for (const auto& n : *names)
      if (auto r = removeTree(joinPath(path, n)); !r) return r;
    if (::rmdir(path.c_str()) != 0) return std::unexpected(lastError("remove", path));
    return {};
  }
  return removeFile(path);
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

status writeSmallFile(const std::string& path, std::span<const std::byte> data) {
  int opened = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (opened < 0) return std::unexpected(lastError("open", path));
  osFile f = osFile::fromNative(opened, path);
  ::fchmod(opened, 0600);  // an older file of the same name keeps its bits otherwise
  return f.writeAll(data);
}

char pathSeparator() { return '/'; }

std::string joinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::string absolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char buf[PATH_MAX];
  if (!::getcwd(buf, sizeof buf)) return path;
  return joinPath(buf, path);
}
