#pragma once
// Copies files from the volume's own bytes, below the file system: the files Windows keeps
// locked (hives, the file table, the change journal) arrive as the disk holds them.

#include <functional>
#include <memory>
#include <string>

#include "access/ntfs.h"
#include "base/error.h"
#include "sys/randomaccess.h"

class step;

// Opens a volume device for raw reading: the system's volume, or a test's image.
using volumeOpener = std::function<result<std::unique_ptr<randomAccess>>(const std::string& device)>;

// The NTFS volume behind `device`; the error's text is the note that says why it cannot be
// read raw (no administrator rights, no such device, no NTFS).
result<std::shared_ptr<ntfsVolume>> openRawVolume(const std::string& device, const volumeOpener& open);

// Copies one data stream into the package as `name`; false with a note naming `source`.
// The package's waiting reader shares the stream, as it may outlive a read that never
// returns.
bool storeStream(step& s, std::shared_ptr<ntfsData> data, const std::string& source, const std::string& name);

enum class rawCopy { copied, missing, failed };

// Copies the file at `path` inside the volume (no drive, either separator) as `name`:
// missing, without a note, when the volume has no such file; failed, with a note, when it
// could not be read. A file that changes while it is read (a live hive) is kept as read,
// with a note.
rawCopy copyRawFile(step& s, ntfsVolume& volume, const std::string& path, const std::string& source,
                    const std::string& name);
