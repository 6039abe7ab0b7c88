#pragma once
// The NTFS library's header, and the few calls of its I/O layer that let it read through
// our own randomAccess. Those are declared here because the library's Windows build, made
// from its source with its own copy of the I/O layer, installs no header for them. The
// types are spelled as the library's headers spell them underneath (all handles are
// intptr_t), so the declarations agree with the system's headers where those exist.

#include <libfsntfs.h>

#include <cstddef>
#include <cstdint>

extern "C" {
int libbfio_handle_initialize(intptr_t** handle, intptr_t* io, int (*freeIo)(intptr_t**, intptr_t**),
                              int (*cloneIo)(intptr_t**, intptr_t*, intptr_t**),
                              int (*open)(intptr_t*, int, intptr_t**), int (*close)(intptr_t*, intptr_t**),
                              ssize_t (*read)(intptr_t*, uint8_t*, size_t, intptr_t**),
                              ssize_t (*write)(intptr_t*, const uint8_t*, size_t, intptr_t**),
                              off64_t (*seek)(intptr_t*, off64_t, int, intptr_t**),
                              int (*exists)(intptr_t*, intptr_t**), int (*isOpen)(intptr_t*, intptr_t**),
                              int (*getSize)(intptr_t*, size64_t*, intptr_t**), uint8_t flags,
                              intptr_t** error);
int libbfio_handle_free(intptr_t** handle, intptr_t** error);
int libfsntfs_volume_open_file_io_handle(libfsntfs_volume_t* volume, intptr_t* io, int access,
                                         libfsntfs_error_t** error);
int libfsntfs_mft_metadata_file_open_file_io_handle(libfsntfs_mft_metadata_file_t* file, intptr_t* io,
                                                    int access, libfsntfs_error_t** error);
}
