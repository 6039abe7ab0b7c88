#pragma once
// The NTFS library as both of our readers use it: over a whole volume and over a file table
// copied out alone.

#include <cstdint>
#include <span>

#include "access/libfsntfs.h"
#include "access/ntfs.h"
#include "base/error.h"
#include "sys/randomaccess.h"

// The library's error as our error, with its innermost message, and the error freed.
error libError(const char* op, libfsntfs_error_t*& e);

// A handle of the library's I/O layer that reads through disk, which must outlive it; freed
// with libbfio_handle_free.
result<intptr_t*> ioHandleOver(randomAccess& disk);

// An entry opened in the library, freed on every way out.
struct entryHandle {
  libfsntfs_file_entry_t* e = nullptr;
  entryHandle() = default;
  entryHandle(const entryHandle&) = delete;
  entryHandle& operator=(const entryHandle&) = delete;
  ~entryHandle() {
    if (e) libfsntfs_file_entry_free(&e, nullptr);
  }
};

// What an entry opened in the library says, with what only its record's bytes tell (as read,
// fixups still in place): the attributes' numbers and the header's flags. A record that
// could not be read or whose fixups do not match marks the entry damaged and adds nothing.
ntfsEntry entryOf(libfsntfs_file_entry_t* e, uint64_t index, std::span<const std::byte> record);
