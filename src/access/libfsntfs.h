#pragma once
// The NTFS library's header, and the few calls of its I/O layer that let it read through
// our own randomAccess. Those are declared here because the library's Windows build, made
// from its source with its own copy of the I/O layer, installs no header for them. The
// types are spelled as the library's headers spell them underneath (all handles are
// intptr_t), so the declarations agree with the system's headers where those exist.

#include <libfsntfs.h>

#include <cstddef>
#include <cstdint>

#include "access/bfiohandle.h"

extern "C" {
bfioInitializeCall libbfio_handle_initialize;
int libbfio_handle_free(intptr_t** handle, intptr_t** error);
int libfsntfs_volume_open_file_io_handle(libfsntfs_volume_t* volume, intptr_t* io, int access,
                                         libfsntfs_error_t** error);
int libfsntfs_mft_metadata_file_open_file_io_handle(libfsntfs_mft_metadata_file_t* file, intptr_t* io,
                                                    int access, libfsntfs_error_t** error);
}
