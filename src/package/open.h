#pragma once
// The investigator's side: check a package, obtain its password and unpack it into a new
// folder, never overwriting anything and never writing outside that folder.

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "package/ahead.h"
#include "package/zipreader.h"
#include "sys/file.h"
#include "sys/randomaccess.h"

// Where open reads its secret and writes its messages; a test gives its own.
struct openConsole {
  std::FILE* in = stdin;
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  // The value of QUILLMOR_PASSWORD, empty when unset.
  std::string envSecret;
};

// A package's inner archive, decrypted into a scratch file that exists only through its
// handle, and read from there: entries are read without anything being unpacked to disk.
struct unsealedPackage {
  explicit unsealedPackage(osFile file) : scratch(std::move(file)), access(scratch) {}
  unsealedPackage(const unsealedPackage&) = delete;
  unsealedPackage& operator=(const unsealedPackage&) = delete;
  const zipReader& archive() const { return *reader; }

  osFile scratch;
  fileAccess access;
  std::optional<zipReader> reader;
};

// Obtains the password as open does (QUILLMOR_PASSWORD, else a prompt; a private key is
// recognised by its prefix), decrypts the package into a scratch file in scratchFolder and
// opens the inner archive, with open's errors.
result<std::unique_ptr<unsealedPackage>> openInner(randomAccess& package, const std::string& comment,
                                                   const std::string& scratchFolder,
                                                   const openConsole& console);

// The folder a path lies in: "." for a bare name.
std::string folderOf(const std::string& path);

// `open <file.zip> [folder]`; returns the exit status.
int openCommand(const std::vector<std::string>& args);
int openCommand(const std::vector<std::string>& args, const openConsole& console);

// The archive comment, read from the end of the file: the comment of the last end record
// whose comment reaches exactly to the end. Empty when there is none or the file cannot be read.
std::string readComment(randomAccess& file);
std::string readComment(osFile& file);

// The target folder when none is given: the package path without its extension.
std::string defaultTarget(const std::string& package);

// The limits open puts on an inner archive. A real collection has some thousands of entries
// and a directory of a few MB; a package made to exhaust memory is refused before it does.
constexpr zipReaderLimits openLimits{.directoryBytes = 32 << 20, .records = 200'000};

// Where an entry goes inside the target: the elements of its cleaned name, or nothing when
// it names a folder or nothing at all. With windowsNames, an element that Windows reserves
// for a device (CON, NUL, COM1, also with an extension) gets a leading "_", so it is not lost.
std::optional<std::vector<std::string>> placeOf(std::string_view name, bool windowsNames);

// A text safe to print to a terminal: invalid UTF-8 replaced, and control characters
// (C0, DEL and C1) written as escapes, so a name cannot move the cursor or set a title.
std::string printable(std::string_view text);

// What the extraction may still write; an entry that would pass it ends the command.
struct writeBudget {
  uint64_t left = 0;
};

// Writes one entry of the inner archive to a new file `name` in `folder`: c is its first
// chunk, and the rest come from `inflated`; c is left at the last chunk taken.
status extract(ahead& inflated, ahead::chunk& c, const osFolder& folder, const std::string& name,
               std::optional<std::chrono::system_clock::time_point> modified, writeBudget& budget);
