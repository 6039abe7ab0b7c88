#pragma once
// How the walk of the disk judges a file by its path and its first two bytes. Pure, so the
// rules can be checked anywhere; the step feeds them what the walk and the file gave.

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Scripts in temporary folders smaller than this are read whole and their commands judged.
inline constexpr int64_t scriptReadLargest = 2LL << 20;

// The text from the last dot after the last separator, dot included; "" without one.
std::string_view extensionOf(std::string_view path);

// Whether a file belongs to the time window: changed or created after its start.
bool inWindow(std::chrono::system_clock::time_point modified, std::chrono::system_clock::time_point created,
              std::chrono::system_clock::time_point since);

// Programs and scripts by the end of their name; `path` in any letter case.
bool programOrScriptName(std::string_view path);
// A name that ransomware gives the note it leaves in every folder.
bool ransomNoteName(std::string_view path);
// An extension (dot included) under which program content is expected.
bool programExpected(std::string_view extension);
// A document's type followed by a program's: invoice.pdf.exe.
bool doubleType(std::string_view path);
bool scriptExtension(std::string_view extension);

// What to do about a recent file once its flag is known.
enum class fileLead {
  none,
  disguised,      // a program named as another kind of file
  doubleType,     // two types in the name
  readScript,     // a script in a temporary folder, to be read and judged by its commands
  publicProgram,  // a program (or a large script) in a folder everyone can write to
};

struct fileVerdict {
  std::string flag;  // the record's flag, "" for none
  fileLead lead = fileLead::none;
  bool operator==(const fileVerdict&) const = default;
};

// The flag and the lead of a recent file. `lowerPath` is the full path lower-cased,
// `program` whether its content starts with "MZ", `windowsFolder` the Windows folder.
fileVerdict judgeFile(std::string_view lowerPath, bool program, int64_t size, std::string_view windowsFolder);

// Whether a file counts towards the ransom-note names: such a name outside the Windows and
// the program folders, where software keeps its own "restore" and "recover" texts.
bool ransomCounted(std::string_view lowerPath, std::string_view lowerWindows);

// How often a name must appear before the folders are a lead.
inline constexpr int ransomFolders = 5;
// "name in N folders" for every counted name seen at least ransomFolders times, in name order.
std::vector<std::string> ransomLines(const std::map<std::string, int>& counts);

// Folders the walk never enters: the Windows folder's component stores and caches, the
// volume's own data, and package folders of scripts that hold thousands of files.
// `lowerFolder` is the folder's full path lower-cased, `name` its name as on the disk.
bool neverEntered(std::string_view lowerFolder, std::string_view name, std::string_view lowerWindows,
                  std::string_view lowerDriveRoot);

// The text under which roots and folders are compared: lower-cased, no trailing separator.
std::string rootKey(std::string_view path);

// The folders the walk starts from, likeliest places of dropped files first, ending with
// the whole drive. Repeats are left in; the walk skips a root it has walked.
std::vector<std::string> walkRoots(std::string_view windows, std::string_view system,
                                   std::string_view driveRoot, const std::vector<std::string>& profileDirs);

// "-r--r--r--" for a read-only file, else "-rw-rw-rw-".
std::string modeText(bool readOnly);

// The lead's one evidence line about a recent file.
std::string fileEvidence(std::string_view path, int64_t size, std::string_view created,
                         std::string_view sha256);
