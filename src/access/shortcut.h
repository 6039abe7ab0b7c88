#pragma once
// Shortcuts (.lnk), read through liblnk from bytes already in memory: the files of a user's
// Recent folder, and those that jump lists hold in their streams. A shortcut keeps what its
// target was when it was made or last followed (path, times, size, the volume it lay on),
// which stays after the target itself is gone.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"

// Windows writes shortcuts of some kilobytes; one this large is no shortcut of its making.
constexpr size_t shortcutBytesMax = 1 << 20;

// The kinds of drive a shortcut names (GetDriveType's numbers).
enum class driveType : uint32_t {
  unknown = 0,
  noRoot = 1,
  removable = 2,
  fixed = 3,
  remote = 4,
  cdrom = 5,
  ramDisk = 6,
};

struct shortcutFile {
  // The target: a local path, or a path on a network share, or both empty when the shortcut
  // names its target by shell items alone.
  std::string localPath;
  std::string networkPath;
  std::string shareName;  // "\\SERVER\share", from the network part of the location
  // The target's times (FILETIME ticks, 0 when not set), size and attributes, as they were.
  uint64_t created = 0, modified = 0, accessed = 0;
  uint32_t size = 0;
  uint32_t attributes = 0;
  // The volume the local target lay on; `hasVolume` is false when the shortcut names none.
  bool hasVolume = false;
  uint32_t drive = 0;  // a driveType
  uint32_t driveSerial = 0;
  std::string volumeLabel;
  // The NetBIOS name of the machine where the shortcut was made (distributed link tracking).
  std::string machineId;
  std::string description, relativePath, workingDirectory, arguments, iconLocation;
  std::string environmentPath;  // the target as a path with variables ("%windir%\...")
  // What was left empty and why: fields the library refused, damage at the end.
  std::vector<std::string> notes;
};

// An error when the bytes are no shortcut the library can open, or are larger than
// shortcutBytesMax; a field the library refuses is left empty with a note.
result<shortcutFile> readShortcut(std::span<const std::byte> bytes);

struct embeddedShortcut {
  shortcutFile link;
  size_t length = 0;  // how many of the bytes it took: the next one begins there
};

// A shortcut at the start of bytes that may go on past it, as in a custom jump list's
// stream, which keeps shortcuts one after another without their lengths.
result<embeddedShortcut> readEmbeddedShortcut(std::span<const std::byte> bytes);

// "fixed", "removable", ..., or the number itself for one Windows does not define.
std::string driveTypeText(uint32_t drive);
