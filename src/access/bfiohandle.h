#pragma once
// The I/O layer that libyal's libraries read through (libbfio), given our randomAccess as
// its source, so that a library streams a volume or a database from wherever it lies and
// never needs it whole in memory. Each library carries its own renamed copy of that layer;
// the caller names the copy's function that makes a handle.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>

#include "base/error.h"
#include "sys/randomaccess.h"

// libbfio_handle_initialize as every copy of it is declared (all handles are intptr_t).
using bfioInitializeCall = int(intptr_t** handle, intptr_t* io, int (*freeIo)(intptr_t**, intptr_t**),
                               int (*cloneIo)(intptr_t**, intptr_t*, intptr_t**),
                               int (*open)(intptr_t*, int, intptr_t**), int (*close)(intptr_t*, intptr_t**),
                               ssize_t (*read)(intptr_t*, uint8_t*, size_t, intptr_t**),
                               ssize_t (*write)(intptr_t*, const uint8_t*, size_t, intptr_t**),
                               int64_t (*seek)(intptr_t*, int64_t, int, intptr_t**),
                               int (*exists)(intptr_t*, intptr_t**), int (*isOpen)(intptr_t*, intptr_t**),
                               int (*getSize)(intptr_t*, uint64_t*, intptr_t**), uint8_t flags,
                               intptr_t** error);
using bfioInitialize = bfioInitializeCall*;

// Makes the library's error into ours and frees it.
using bfioFailure = std::function<error(intptr_t* libraryError)>;

// A handle of a library's I/O layer that reads through `in`, which must outlive it; freed
// with that library's libbfio_handle_free.
result<intptr_t*> bfioHandleOver(randomAccess& in, bfioInitialize initialize, const bfioFailure& failed);
