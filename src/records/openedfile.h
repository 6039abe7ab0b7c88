#pragma once
// A file that a user opened, as a shortcut remembers it: one of those Windows makes in Recent
// for every file opened, or an entry of a program's jump list. The shortcut keeps what its
// target was (path, times, size, the volume or share it lay on) after the target is gone.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>

struct fileOpened {
  std::string User;    // whose profile holds the shortcut
  std::string Link;    // the shortcut's file, or the jump list and its entry
  std::string App;     // for a jump list: the program, by its application id
  std::string Target;  // the target's local path, else its network path
  std::string Share;   // "\\SERVER\share" when the target lay on a share
  std::string Opened;  // when it was last opened: the shortcut's own change, the jump list entry's access
  std::string TargetCreated;   // the target's own times as the shortcut keeps them
  std::string TargetModified;  //
  std::string TargetAccessed;  //
  uint64_t Size = 0;           // the target's size
  std::string DriveType;       // "fixed", "removable", "remote", ...; empty when the shortcut names no volume
  std::string DriveSerial;     // the volume's serial number, "1A2B-3C4D"
  std::string VolumeLabel;
  std::string MachineId;  // the NetBIOS name of the machine where the shortcut was made
  std::string Arguments;  // what the target was started with (a remote desktop host, a document)
};

inline constexpr const char* shortcutsFile = "traces/shortcuts.jsonl";
inline constexpr const char* jumpListsFile = "traces/jump-lists.jsonl";

void to_json(nlohmann::ordered_json& j, const fileOpened& o);
