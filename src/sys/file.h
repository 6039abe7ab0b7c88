#pragma once
// The narrow seam to the operating system's files. Windows and POSIX each implement it;
// the portable core (package, reports, open) uses nothing else to touch the disk.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/source.h"
#include "base/uniquehandle.h"

using fileTime = std::chrono::system_clock::time_point;

// None of the three kinds is set for a device, a pipe, a socket or another special entry.
struct fileStat {
  int64_t size = 0;
  fileTime modified{};
  bool regular = false;
  bool directory = false;
  bool link = false;  // a symbolic link or junction; never followed where it is seen
};

// A path as the system's calls take it: UTF-16 on Windows, bytes elsewhere. A name read from
// a folder keeps its exact form here even where its UTF-8 text had to change (a lone UTF-16
// surrogate has no UTF-8 form), so the entry can still be reached.
#ifdef _WIN32
using nativeString = std::u16string;
#else
using nativeString = std::string;
#endif

// The system form of a UTF-8 path (on Windows NUL characters are removed).
nativeString toNative(std::string_view text);

// A path in its exact system form, beside the UTF-8 text that errors, notes and the package
// show for it.
struct sysPath {
  std::string text;
  nativeString native;
};
sysPath pathOf(std::string_view text);  // both forms from one UTF-8 text
// An entry's exact name inside a folder's exact path, with one separator between them.
nativeString joinNative(const nativeString& folder, const nativeString& name);

// The system's handle of an open file, kept as a number in the portable header: a Windows
// HANDLE, whose failure value INVALID_HANDLE_VALUE is -1, or a POSIX descriptor. Each
// system's file closes it its own way.
struct osFileTraits {
  using type = intptr_t;
  static constexpr intptr_t invalid() { return -1; }
  static void close(intptr_t handle);
};

// An open file. Closed by its destructor; move-only.
class osFile : public source {
 public:
  osFile() = default;
  ~osFile() override = default;
  osFile(osFile&&) noexcept = default;
  osFile& operator=(osFile&&) noexcept = default;
  osFile(const osFile&) = delete;
  osFile& operator=(const osFile&) = delete;

  // Read access, everyone else may read, write and delete meanwhile.
  static result<osFile> openRead(const std::string& path);
  // A new file for reading and writing that must not exist yet, owner-only access.
  static result<osFile> createNew(const std::string& path);
  // A new file at path that never outlives its handle: on POSIX its name is removed right
  // after it is made, on Windows it is deleted when closed. So no interruption, not even a
  // kill, leaves its contents on disk. Owner-only access; fails when path exists.
  static result<osFile> createScratch(const std::string& path);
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
  intptr_t native() const { return handle_.get(); }

 private:
  osFile(intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  uniqueHandle<osFileTraits> handle_;
  std::string path_;
};

// A folder held open. Entries inside it are made by name relative to its handle, one level at
// a time, and a link or reparse point met there is refused, never followed: so a link
// planted at the folder's path or inside it cannot send what is written elsewhere. What it
// makes is for the owner only (0700 folders and 0600 files in POSIX terms; on Windows a
// protected access list for the current user). Names are single elements without separators;
// on Windows the relative form has no 260-character limit.
class osFolder {
 public:
  osFolder() = default;
  // Makes a new folder at path and holds it; fails when anything exists there.
  static result<osFolder> createNew(const std::string& path);
  // The folder name inside this one: the existing folder (not a link), or a new one.
  result<osFolder> folder(const std::string& name) const;
  // A new file name inside this one, for writing; fails when the name exists.
  result<osFile> createFile(const std::string& name) const;
  // Bytes free for us on the folder's volume, or -1 when the system does not say.
  int64_t freeSpace() const;
  const std::string& path() const { return path_; }

 private:
  osFolder(intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  uniqueHandle<osFileTraits> handle_;
  std::string path_;
};

// Whether the error says the path exists already.
bool existsAlready(const error& e);

// An open regular file and what the system says about it.
struct openedFile {
  osFile file;
  fileStat info;
};

// Opens evidence for reading while others may read, write and delete it, with backup
// semantics. The last element of the path is not followed, and what was opened is judged
// on its own handle: a link or junction there, a folder, a device or any other special
// entry gives the error "not a regular file". A file whose data would first be fetched
// from elsewhere (a cloud placeholder) is refused too, as the program uses no network.
// Errors name path.text.
result<openedFile> openRegularFile(const sysPath& path);

// What the system says of a path without reading its data, so a file that another program
// holds open without sharing is still described. With followLinks the information is of
// what a link points to.
result<fileStat> statPath(const std::string& path, bool followLinks = false);
status renameFile(const std::string& from, const std::string& to);  // fails when `to` exists
status removeFile(const std::string& path);
status makeFolders(const std::string& path);   // with parents, owner-only (0700)
status makeFolder(const std::string& path);    // one level; fails when it exists
status removeFolder(const std::string& path);  // an empty folder only; a link is not followed
status removeTree(const std::string& path);
// The names in a folder, sorted; a listing that breaks off part-way is an error.
result<std::vector<std::string>> listFolder(const std::string& path);

// One entry of a folder listing, described by the listing itself.
struct folderEntry {
  std::string name;    // UTF-8; what cannot be written so is replaced (U+FFFD)
  nativeString exact;  // the name as the system spelled it, to reach the entry by
  fileStat info;
  std::optional<error> infoError;  // the entry could not be described
};

// A folder's entries sorted by name. A listing that breaks off part-way keeps the entries
// that came before and says why it ended.
struct folderListing {
  std::vector<folderEntry> entries;
  std::optional<error> brokeOff;
};
result<folderListing> readFolder(const sysPath& folder);

// One step of a listing: an entry, the normal end (neither), or the error that ended it.
struct listingStep {
  std::optional<folderEntry> entry;
  std::optional<error> err;
};
// The listing loop of readFolder, fed by the system's next entry: leaves out "." and "..",
// keeps what came before an error, and sorts.
folderListing gatherListing(const std::function<listingStep()>& next);
bool exists(const std::string& path);
// Writes a small file in one go with owner-only permission bits.
status writeSmallFile(const std::string& path, std::span<const std::byte> data);
std::string joinPath(const std::string& folder, const std::string& name);
std::string absolutePath(const std::string& path);
char pathSeparator();
