#pragma once
// The narrow seam to the operating system's files. Windows and POSIX each implement it;
// the portable core (package, reports, open) uses nothing else to touch the disk.

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/source.h"

using fileTime = std::chrono::system_clock::time_point;

struct fileStat {
  int64_t size = 0;
  fileTime modified{};
  bool regular = false;
  bool directory = false;
  bool link = false;  // a symbolic link, junction or other reparse point
};

// An open file. Closed by its destructor; move-only.
class osFile : public source {
 public:
  osFile() = default;
  ~osFile() override;
  osFile(osFile&&) noexcept;
  osFile& operator=(osFile&&) noexcept;
  osFile(const osFile&) = delete;
  osFile& operator=(const osFile&) = delete;

  // Read access, everyone else may read, write and delete meanwhile.
  static result<osFile> openRead(const std::string& path);
  // A new file for reading and writing that must not exist yet, owner-only access.
  static result<osFile> createNew(const std::string& path);
  // Takes over a handle (a Windows HANDLE or a POSIX descriptor) that someone else opened.
  static osFile fromNative(intptr_t handle, std::string path) { return osFile(handle, std::move(path)); }

  readResult read(std::span<std::byte> buf) override;
  status writeAll(std::span<const std::byte> data);
  status writeAt(int64_t offset, std::span<const std::byte> data);
  status seek(int64_t offset);  // from the start
  result<fileStat> info() const;
  status sync();
  status setTimes(fileTime modified);  // access and modification time
  void close();
  bool isOpen() const;
  const std::string& path() const { return path_; }
  intptr_t native() const { return handle_; }

 private:
  osFile(intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  intptr_t handle_ = -1;
  std::string path_;
};

result<fileStat> statPath(const std::string& path, bool followLinks = false);
status renameFile(const std::string& from, const std::string& to);  // fails when `to` exists
status removeFile(const std::string& path);
status makeFolders(const std::string& path);  // with parents, owner-only (0700)
status makeFolder(const std::string& path);   // one level; fails when it exists
status removeTree(const std::string& path);
result<std::vector<std::string>> listFolder(const std::string& path);  // names, sorted
bool exists(const std::string& path);
// Writes a small file in one go with owner-only permission bits.
status writeSmallFile(const std::string& path, std::span<const std::byte> data);
std::string joinPath(const std::string& folder, const std::string& name);
std::string absolutePath(const std::string& path);
char pathSeparator();
