#pragma once
// What a Windows file is, judged by its attributes and reparse tag alone, so that the rule
// is the same for a folder listing, a path and an open handle, and can be checked anywhere.

#include <cstdint>

enum class fileKind { regular, directory, link, device };

// The attribute bits and reparse-tag values that decide the kind, as Windows defines them.
namespace winFile {
constexpr uint32_t attributeDevice = 0x40;
constexpr uint32_t attributeDirectory = 0x10;
constexpr uint32_t attributeReparsePoint = 0x400;
constexpr uint32_t attributeOffline = 0x1000;
constexpr uint32_t attributeRecallOnDataAccess = 0x400000;
constexpr uint32_t tagNameSurrogate = 0x20000000;
constexpr uint32_t tagSymlink = 0xA000000C;
constexpr uint32_t tagMountPoint = 0xA0000003;  // junctions and volume mount points
constexpr uint32_t tagDedup = 0x80000013;
constexpr uint32_t tagAppExecLink = 0x8000001B;
constexpr uint32_t tagCloud = 0x9000001A;
constexpr uint32_t tagAfUnix = 0x80000023;
constexpr uint32_t tagLxFifo = 0x80000024;
constexpr uint32_t tagLxCharDevice = 0x80000025;
constexpr uint32_t tagLxBlockDevice = 0x80000026;
}  // namespace winFile

// Only a reparse point whose tag is a name surrogate (a symbolic link, a junction, a mount
// point) is a link to something else; other tags (deduplicated files, cloud placeholders,
// archived files) sit on ordinary files and folders whose data their filter hands out. A
// reparse point whose tag the source did not give (tag 0: Wine's listings) cannot be judged
// and counts as a link, so it is never followed. WSL's sockets, pipes and devices are devices.
fileKind windowsKind(uint32_t attributes, uint32_t reparseTag);

// Whether reading the file's data would fetch it from elsewhere first: a cloud placeholder
// whose data is not on the machine, or a file moved to remote storage. The program uses no
// network, so such a file is noted rather than read.
bool dataIsElsewhere(uint32_t attributes);
