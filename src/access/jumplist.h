#pragma once
// Jump lists: what a program's taskbar and Start menu entry offer to open again. Windows keeps
// one list per program it knows by an application id ("<appid>.automaticDestinations-ms",
// "<appid>.customDestinations-ms"), each entry a shortcut to a file, folder or command the
// user opened with it, which stays after the target is gone. Read from bytes in memory.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "access/shortcut.h"
#include "base/error.h"

// Windows keeps jump lists of some kilobytes; one this large is no list of its making.
constexpr size_t jumpListBytesMax = 16 << 20;
// Windows shows some tens of entries and keeps some hundreds.
constexpr size_t jumpListEntriesMax = 2000;

struct jumpListEntry {
  shortcutFile link;
  // From the automatic list's own index (DestList); zero or empty in a custom list, and in
  // an automatic one for a shortcut its index does not name.
  uint64_t accessed = 0;  // FILETIME ticks, when the user last opened it through the program
  uint32_t entryNumber = 0;
  bool pinned = false;
  uint32_t accessCount = 0;  // Windows 10 and later
  std::string hostName;      // the NetBIOS name of the machine that wrote the entry
  std::string path;          // the target as the index names it
  std::string stream;        // the compound file's stream that holds the shortcut ("1a")
};

struct jumpList {
  std::vector<jumpListEntry> entries;
  // What was passed over and why, one line for each kind of damage.
  std::vector<std::string> notes;
};

// An error when the bytes are no compound file the library can open or are larger than
// jumpListBytesMax; damage in the index or a stream becomes a note and the rest is read.
result<jumpList> readAutomaticJumpList(std::span<const std::byte> bytes);

// A custom list: the shortcuts a program put in its own categories, one after another. Past
// jumpListBytesMax the bytes up to there are read, with a note.
result<jumpList> readCustomJumpList(std::span<const std::byte> bytes);

// The program a well-known application id stands for, or empty for one not in our table.
std::string jumpListAppName(std::string_view appId);
